/*
 * Lists, reads, drafts, copies and deletes customer documents, and records the deposits paid on
 * them. Listing, reading and writing begin with a permission check, then resolve the enterprise
 * and establishment pair that limits which documents they reach. A draft is written header first,
 * then lines, in one transaction; a deposit writes its payment row, cash movement, new balance and
 * audit entry together. The state shared between calls is the last deposit number handed out per
 * series, guarded by a mutex. A caller can obtain a deposit reference first and pass the same one
 * at each attempt, so that a repeat is recognised instead of being charged again.
 */
#include "customers/document_client_service.h"

#include "cash/caisse_service.h"
#include "cash/origines_mouvement_caisse.h"
#include "core/audit_writer.h"
#include "core/commit_incertain.h"
#include "core/compteur_references.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/deja_enregistre_exception.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/montant_borne.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "core/sql_liste.h"
#include "core/texte_saisi.h"
#include "core/zelvan_exception.h"
#include "customers/client.h"
#include "customers/client_service.h"
#include "payments/modes_paiement.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace zelvan {

namespace {

using P = PermissionsApplication;

// Below this, a difference of two amounts is float residue (0.1 + 0.2 against 0.3).
constexpr double kTolerance = 0.000001;

// The header's columns in one order, so that a listed row is read by position and only the
// rows the search keeps are made into records.
const QStringList& colonnesEntete() {
    // The order is a contract: depuisVue reads by these positions, counting id as 0, while
    // insertionEntete and creerBrouillon skip the first entry and bind the rest in this order.
    // Appending a column leaves the existing positions alone; inserting or moving one means
    // renumbering depuisVue, or values land silently in the wrong fields.
    static const QStringList colonnes{
        QStringLiteral("id"),
        QStringLiteral("entrepriseId"),
        QStringLiteral("etablissementId"),
        QStringLiteral("clientId"),
        QStringLiteral("clientNomHistorique"),
        QStringLiteral("clientTelephoneHistorique"),
        QStringLiteral("clientEmailHistorique"),
        QStringLiteral("clientAdresseHistorique"),
        QStringLiteral("type"),
        QStringLiteral("reference"),
        QStringLiteral("dateDocument"),
        QStringLiteral("statut"),
        QStringLiteral("devise"),
        QStringLiteral("sousTotal"),
        QStringLiteral("remise"),
        QStringLiteral("taxe"),
        QStringLiteral("total"),
        QStringLiteral("montantPaye"),
        QStringLiteral("resteDu"),
        QStringLiteral("validiteJusquAu"),
        QStringLiteral("dateLivraisonPrevue"),
        QStringLiteral("venteGroupeId"),
        QStringLiteral("creanceClientId"),
        QStringLiteral("documentOrigineId"),
        QStringLiteral("utilisateurId"),
        QStringLiteral("utilisateurNom"),
        QStringLiteral("notes"),
        QStringLiteral("conditions"),
        QStringLiteral("dateAnnulation"),
        QStringLiteral("utilisateurAnnulationId"),
        QStringLiteral("motifAnnulation"),
        QStringLiteral("createdAt"),
        QStringLiteral("updatedAt"),
    };
    return colonnes;
}

// A listed row read by position, with the readings of `DocumentClient::fromMap`, without a
// map per row (a long list would spend more on the maps than on the query).
DocumentClient depuisVue(const SqlRowView& v) {
    // A null id stays absent instead of becoming 0, so a document without a linked sale or
    // customer can be told from one that has such a link.
    const auto entier = [&](int i) {
        return v.isNull(i) ? std::nullopt : std::optional<qint64>(v.integer(i));
    };
    const auto texte = [&](int i, const QString& defaut = QString()) {
        return v.isNull(i) ? defaut : v.text(i);
    };
    const auto reel = [&](int i) { return v.isNull(i) ? 0.0 : v.real(i); };
    // Both a null column and an empty text count as no date, so the parser is not asked to read
    // either.
    const auto date = [&](int i) -> std::optional<QDateTime> {
        if (v.isNull(i))
            return std::nullopt;
        const QString t = v.text(i);
        return t.isEmpty() ? std::nullopt : DateIso::lire(t);
    };
    DocumentClient d;
    // Each number is an index in colonnesEntete: 8 is type, 13 is sousTotal, 18 is resteDu and 32,
    // the last, is updatedAt. The query must select that same list, as both full-row queries in
    // lister do.
    d.id = entier(0);
    d.entrepriseId = entier(1).value_or(0);
    d.etablissementId = entier(2);
    d.clientId = entier(3);
    d.clientNomHistorique = texte(4);
    d.clientTelephoneHistorique = texte(5);
    d.clientEmailHistorique = texte(6);
    d.clientAdresseHistorique = texte(7);
    d.type = TypesDocumentClient::depuis(texte(8));
    d.reference = texte(9);
    d.dateDocument = date(10).value_or(QDateTime());
    d.statut = texte(11, DocumentClient::brouillon());
    d.devise = texte(12, QStringLiteral("FCFA"));
    d.sousTotal = reel(13);
    d.remise = reel(14);
    d.taxe = reel(15);
    d.total = reel(16);
    d.montantPaye = reel(17);
    d.resteDu = reel(18);
    d.validiteJusquAu = date(19);
    d.dateLivraisonPrevue = date(20);
    d.venteGroupeId = entier(21);
    d.creanceClientId = entier(22);
    d.documentOrigineId = entier(23);
    d.utilisateurId = entier(24);
    d.utilisateurNom = texte(25);
    d.notes = texte(26);
    d.conditions = texte(27);
    d.dateAnnulation = date(28);
    d.utilisateurAnnulationId = entier(29);
    d.motifAnnulation = texte(30);
    d.createdAt = date(31).value_or(QDateTime());
    d.updatedAt = date(32).value_or(QDateTime());
    return d;
}

// A value within the tolerance of zero is zero, so that a CHECK (>= 0) never sees -1e-17.
double sansResidu(double valeur) {
    // For example, 0.3 - (0.1 + 0.2) comes out near -5.6e-17 and is returned as 0.0, while -0.5
    // comes back unchanged. Real negatives are therefore not hidden here; callers must have
    // refused them or clamp them afterwards.
    return std::abs(valeur) <= kTolerance ? 0.0 : valeur;
}

// The width passed to the formatter. It is not a limit on reading: the pattern in
// formeAcompteDocumentClient takes one to twelve digits, so a series that outgrows six digits can
// still be read back.
constexpr int chiffresAcompteDocumentClient = 6;

// One series of deposit numbers per year over the whole table, whichever enterprise records it.
CompteurReferences::Serie serieAcompteDocumentClient(int annee) {
    // For the year 2025 the prefix is "ACP-2025-" and the series key is
    // "paiements_documents_clients/ACP-2025-". No filter columns are given, unlike the document
    // series in creerBrouillon, which is split by enterprise, establishment and type.
    const QString prefixe = QStringLiteral("ACP-") + QString::number(annee) + QStringLiteral("-");
    return {QStringLiteral("paiements_documents_clients/") + prefixe,
            QStringLiteral("paiements_documents_clients"), prefixe};
}

// "ACP-<year>-<number>", as `nouvelleReferenceAcompte` hands them out.
QRegularExpressionMatch formeAcompteDocumentClient(const QString& reference) {
    // The anchors reject anything around the reference, and the cap of twelve digits keeps the
    // number well inside a qint64, so the conversions below cannot overflow.
    static const QRegularExpression forme(QStringLiteral("^ACP-(\\d{4})-(\\d{1,12})$"));
    const QRegularExpressionMatch lu = forme.match(reference);
    if (!lu.hasMatch())
        throw ArgumentError(QStringLiteral("La référence d’acompte %1 est invalide.").arg(reference));
    return lu;
}

// "ACP-2025-000042" gives 2025. The pattern guarantees four digits, so toInt cannot fail once the
// match has succeeded; a malformed reference throws before that.
int anneeAcompteDocumentClient(const QString& reference) {
    return formeAcompteDocumentClient(reference).captured(1).toInt();
}

// "ACP-2025-000042" gives 42, the leading zeros having no weight in the conversion.
qint64 numeroAcompteDocumentClient(const QString& reference) {
    return formeAcompteDocumentClient(reference).captured(2).toLongLong();
}

// Built once, at the first call. Leaving out the first column, id, lets the database assign it,
// and the placeholders are counted from the same list so that columns and values stay equal in
// number.
const QString& insertionEntete() {
    static const QString sql = [] {
        const QStringList colonnes = colonnesEntete().mid(1);
        return QStringLiteral("INSERT INTO documents_clients (") + colonnes.join(QStringLiteral(", ")) +
               QStringLiteral(") VALUES (") + marqueursIn(colonnes.size()) + QStringLiteral(")");
    }();
    return sql;
}

// The fourteen values are bound by position in creerBrouillon, so a change to this column list has
// to be made there too, in the same order.
const QString& insertionLigne() {
    static const QString sql = QStringLiteral(
        "INSERT INTO details_documents_clients (documentClientId, produitId, produitNomHistorique, "
        "codeProduitHistorique, uniteHistorique, quantite, quantiteLivree, prixUnitaire, remise, taxe, "
        "totalLigne, ordre, quantiteX2, quantiteLivreeX2) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    return sql;
}

// An absent id must be stored as null: 0 would look like a link to a row.
QVariant ouNull(const std::optional<qint64>& valeur) {
    return valeur ? QVariant(*valeur) : QVariant();
}

} // namespace

DocumentClientService::DocumentClientService(DatabaseHelper& databaseHelper,
                                             EnterpriseContextService& contexte,
                                             PermissionAuthorizer& autorisations,
                                             const UtilisateurConnecte& utilisateur, AuditWriter& journal,
                                             Horloge& horloge, ClientService& clients, CaisseService& caisse)
    : m_databaseHelper(databaseHelper), m_contexte(contexte), m_autorisations(autorisations),
      m_utilisateur(utilisateur), m_journal(journal), m_horloge(horloge), m_clients(clients),
      m_caisse(caisse) {}

// Checks in three passes over all the lines, so a line with no name or a bad quantity is reported
// before any arithmetic mismatch, even one on an earlier line. The first pass also guarantees
// finite prices and quantities for the products computed in the second.
void DocumentClientService::verifierLignes(const QList<DocumentClientLigne>& lignes) {
    if (lignes.isEmpty())
        throw ArgumentError(messageAucuneLigne());
    for (const DocumentClientLigne& l : lignes) {
        // The finiteness tests are needed beside the comparisons, because NaN compares false with
        // everything and would pass a plain "<= 0" check. A price of 0 is allowed, a quantity of 0
        // is not.
        if (l.produitNomHistorique.trimmed().isEmpty() || !std::isfinite(l.quantite) || l.quantite <= 0.0 ||
            !std::isfinite(l.prixUnitaire) || l.prixUnitaire < 0.0 || !std::isfinite(l.totalLigne) ||
            l.totalLigne < 0.0)
            throw ArgumentError(messageLigneInvalide());
    }
    for (const DocumentClientLigne& l : lignes) {
        // A price of 1500 for 2 units with a discount of 500 and no tax must give 2500; a stored
        // total of 2400 is refused. The discount and tax are not checked yet at this point, but
        // the condition below tests them for finiteness before it looks at this result.
        const double attendu = l.prixUnitaire * l.quantite - l.remise + l.taxe;
        // The delivered quantity may run from 0 to the ordered quantity, both included. A discount
        // larger than price times quantity plus tax is refused through the negative expected
        // amount.
        if (!std::isfinite(l.remise) || l.remise < 0.0 || !std::isfinite(l.taxe) || l.taxe < 0.0 ||
            !std::isfinite(l.quantiteLivree) || l.quantiteLivree < 0.0 || l.quantiteLivree > l.quantite ||
            attendu < -kTolerance || std::abs(attendu - l.totalLigne) > kTolerance)
            throw ArgumentError(messageLigneIncoherente());
    }
    // What the customer will owe stays a money amount, line by line and in all.
    double somme = 0.0;
    for (const DocumentClientLigne& l : lignes) {
        MontantBorne::exiger(l.totalLigne);
        somme += l.totalLigne;
    }
    // The sum needs its own check, since lines that are each within the bound can exceed it
    // together.
    MontantBorne::exiger(somme);
}

// Matches the id together with the enterprise and establishment, so a document of another shop
// gives the same empty result as one that does not exist. Taking the executor lets a caller read
// inside its own transaction, as the deposit does before updating the balance it read.
std::optional<DocumentClient> DocumentClientService::recupererDansTransaction(DatabaseExecutor& executor,
                                                                              qint64 id, qint64 entrepriseId,
                                                                              qint64 etablissementId) {
    const auto ligne = executor.firstRow(
        QStringLiteral("SELECT * FROM documents_clients WHERE id = ? AND entrepriseId = ? AND "
                       "etablissementId = ? LIMIT 1"),
        {id, entrepriseId, etablissementId});
    if (!ligne)
        return std::nullopt;
    return DocumentClient::fromMap(*ligne);
}

// Builds one WHERE clause from the filters that are set, then takes one of two paths: without a
// search the rows are read directly into records, and with one a light pass picks the ids and the
// full rows are fetched in batches. Both paths return the newest document first.
QList<DocumentClient> DocumentClientService::lister(const FiltreDocumentsClients& filtre) {
    m_autorisations.exiger(P::documentsClientsVoir);
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    // Fixed fragments and bound values only: nothing typed reaches the statement's text.
    QStringList conditions{QStringLiteral("entrepriseId = ?"), QStringLiteral("etablissementId = ?")};
    // Placeholders are filled by position, so each filter below adds its condition and its value
    // together, in the same order.
    QVariantList arguments{entrepriseId, etablissementId};
    if (filtre.type) {
        conditions << QStringLiteral("type = ?");
        arguments << TypesDocumentClient::nom(*filtre.type);
    }
    // A blank status means no filter, not a search for documents with an empty status.
    if (filtre.statut && !filtre.statut->trimmed().isEmpty()) {
        conditions << QStringLiteral("statut = ?");
        arguments << filtre.statut->trimmed();
    }
    if (filtre.clientId) {
        conditions << QStringLiteral("clientId = ?");
        arguments << *filtre.clientId;
    }
    // The start keeps its time of day, whereas the end below is widened to its whole day.
    if (filtre.debut) {
        conditions << QStringLiteral("dateDocument >= ?");
        arguments << DateIso::local(*filtre.debut);
    }
    if (filtre.fin) {
        // Local midnight of the next day: the whole end day is in, to its last microsecond.
        conditions << QStringLiteral("dateDocument < ?");
        // An end of 31 March at 10:00 becomes "before 1 April 00:00", so a document made on 31
        // March at 23:59:59.999999 is included and one made at midnight is not.
        arguments << DateIso::local(QDateTime(filtre.fin->date().addDays(1), QTime(0, 0)));
    }
    // The id settles the order of documents that carry the same date text, which keeps the list
    // stable from one call to the next.
    const QString ordre = QStringLiteral(" ORDER BY dateDocument DESC, id DESC");
    const QString where =
        QStringLiteral(" FROM documents_clients WHERE ") + conditions.join(QStringLiteral(" AND "));
    const QString colonnes = colonnesEntete().join(QStringLiteral(", "));
    // The search compares folded texts, as the customer search does ("ecole" finds "École"),
    // which LIKE cannot do beyond ASCII letters.
    const QString cherche = ClientService::plier(filtre.recherche.trimmed());
    QList<DocumentClient> documents;
    // The folded text is tested, after trimming, so a search made only of spaces lists everything
    // the filters allow.
    if (cherche.isEmpty()) {
        db->rawQueryEach(QStringLiteral("SELECT ") + colonnes + where + ordre, arguments,
                         [&](const SqlRowView& vue) { documents << depuisVue(vue); });
        return documents;
    }
    // With a search, the ordered pass reads only the three searched texts, and the whole
    // rows are read for the documents kept: most rows of a long list are never made into
    // records.
    QList<qint64> gardes;
    // The four columns are read by position in the callback: 0 is the id that is kept, 1 to 3 are
    // the texts compared.
    db->rawQueryEach(QStringLiteral("SELECT id, reference, clientNomHistorique, notes") + where + ordre,
                     arguments, [&](const SqlRowView& vue) {
                         if (ClientService::plier(vue.text(1)).contains(cherche) ||
                             ClientService::plier(vue.text(2)).contains(cherche) ||
                             ClientService::plier(vue.text(3)).contains(cherche))
                             gardes << vue.integer(0);
                     });
    // Rows fetched with IN come back in no promised order, so they are held by id until the sorted
    // list of ids can put them in place.
    QHash<qint64, DocumentClient> lus;
    // Databases cap the number of values one statement may bind, so the ids go in batches: 1200 of
    // them make queries of 500, 500 and 200.
    constexpr qsizetype kParLot = 500;
    for (qsizetype debut = 0; debut < gardes.size(); debut += kParLot) {
        const QList<qint64> lot = gardes.mid(debut, kParLot);
        // The id alone is enough here, because every id in the batch came from the first pass,
        // which already applied the enterprise, establishment and other filters.
        db->rawQueryEach(
            QStringLiteral("SELECT ") + colonnes +
                QStringLiteral(" FROM documents_clients WHERE id IN (%1)").arg(marqueursIn(lot.size())),
            valeursIn(lot), [&](const SqlRowView& vue) {
                DocumentClient d = depuisVue(vue);
                lus.insert(d.id.value_or(0), std::move(d));
            });
    }
    // Walking the ids in their first order restores the sort by date. An id whose row was not
    // found by the second query, for instance because it was deleted in between, is left out.
    for (const qint64 id : gardes)
        if (const auto it = lus.constFind(id); it != lus.constEnd())
            documents << *it;
    return documents;
}

// Reads the header first and gives up if it is not in the current enterprise and establishment.
// The line and payment queries filter on the document id alone, so they must stay after that
// check.
std::optional<DocumentClientComplet> DocumentClientService::recupererParId(qint64 id) {
    m_autorisations.exiger(P::documentsClientsVoir);
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    const auto document = recupererDansTransaction(*db, id, entrepriseId, etablissementId);
    if (!document)
        return std::nullopt;
    DocumentClientComplet complet{*document, {}, {}};
    // The position given when the draft was written decides the order, and the id breaks ties.
    for (const auto& ligne :
         db->rawQuery(QStringLiteral("SELECT * FROM details_documents_clients WHERE documentClientId = ? "
                                     "ORDER BY ordre, id"),
                      {id}))
        complet.lignes << DocumentClientLigne::fromMap(ligne);
    // Payments come oldest first, and the id separates two with the same date text.
    for (const auto& ligne :
         db->rawQuery(QStringLiteral("SELECT * FROM paiements_documents_clients WHERE documentClientId = ? "
                                     "ORDER BY datePaiement, id"),
                      {id}))
        complet.paiements << PaiementDocumentClient::fromMap(ligne);
    return complet;
}

// Checks the permission, lines and free texts before opening the transaction, then reads the
// customer, takes the next number and writes the header and lines inside it. The number is taken
// with the same executor as the row that uses it. The amounts are computed here from the line
// totals; the caller supplies only the overall discount and tax.
DocumentClient DocumentClientService::creerBrouillon(const BrouillonDocumentClient& brouillon) {
    m_autorisations.exiger(P::documentsClientsCreer);
    verifierLignes(brouillon.lignes);
    const auto [utilisateurId, utilisateurNom] = CaisseService::utilisateurCourant(m_utilisateur);
    const QString notes =
        TexteSaisi::exiger(brouillon.notes, TexteSaisi::Genre::Note, QStringLiteral("Les notes"));
    const QString conditions =
        TexteSaisi::exiger(brouillon.conditions, TexteSaisi::Genre::Note, QStringLiteral("Les conditions"));

    auto db = m_databaseHelper.database();
    return db->transaction([&](DatabaseExecutor& txn) {
        const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
        // The customer of the context, read in the transaction with the pair it resolved.
        const auto ligneClient =
            txn.firstRow(QStringLiteral("SELECT * FROM clients WHERE id = ? AND entrepriseId = ? "
                                        "AND etablissementId = ? LIMIT 1"),
                         {brouillon.clientId, entrepriseId, etablissementId});
        // The query also matches the enterprise and establishment, so a customer of another shop
        // is refused exactly like a missing one.
        if (!ligneClient)
            throw StateError(messageClientIntrouvable());
        const std::optional<Client> client = Client::fromMap(*ligneClient);
        // The enterprise's currency when the document is made; only that column of its row.
        const QString devise =
            txn.scalar(QStringLiteral("SELECT devise FROM entreprises WHERE id = ?"), {entrepriseId})
                .value_or(QVariant())
                .toString()
                .trimmed();
        // The clock is read once, and that one instant gives the year in the reference, the
        // document date and both row timestamps. Separate readings around New Year could put a
        // number in one year's series and the date in the next.
        const qint64 micros = m_horloge.maintenantMicros();
        const QString maintenant = Horloge::texteLocal(micros);
        const QDateTime moment = *DateIso::lire(maintenant);

        // Line totals can be added without recomputing them, since verifierLignes has already
        // matched each one to its price, quantity, discount and tax.
        double sousTotal = 0.0;
        for (const DocumentClientLigne& l : brouillon.lignes)
            sousTotal += l.totalLigne;
        // The overall discount may reach the subtotal plus tax but not exceed it: with 10000 of
        // lines and 500 of tax, 10500 is accepted and gives a total of 0, while 10501 is refused.
        if (!std::isfinite(brouillon.remise) || !std::isfinite(brouillon.taxe) || brouillon.remise < 0.0 ||
            brouillon.taxe < 0.0 || brouillon.remise > sousTotal + brouillon.taxe + kTolerance)
            throw ArgumentError(messageRemiseTaxe());

        // One series per enterprise, establishment, type and year; the counter keeps the
        // number of a deleted draft taken, since it may already have been printed.
        const QString prefixe = TypesDocumentClient::prefixe(brouillon.type) + QStringLiteral("-") +
                                QString::number(moment.date().year()) + QStringLiteral("-");
        // The key and the three filter columns describe the same group of documents and have to
        // change together. The year is part of the prefix, which makes each year a series of its
        // own.
        const CompteurReferences::Serie serie{
            QStringLiteral("documents_clients/%1/%2/%3").arg(entrepriseId).arg(etablissementId).arg(prefixe),
            QStringLiteral("documents_clients"),
            prefixe,
            {{QStringLiteral("entrepriseId"), entrepriseId},
             {QStringLiteral("etablissementId"), etablissementId},
             {QStringLiteral("type"), TypesDocumentClient::nom(brouillon.type)}}};

        DocumentClient document;
        document.entrepriseId = entrepriseId;
        document.etablissementId = etablissementId;
        document.clientId = client->id;
        // The customer's details are copied into the document, which then carries them as they
        // were when it was drafted, whatever happens later to the customer's row.
        document.clientNomHistorique = client->nom;
        document.clientTelephoneHistorique = client->telephone.value_or(QString());
        document.clientEmailHistorique = client->email.value_or(QString());
        document.clientAdresseHistorique = client->adresse.value_or(QString());
        document.type = brouillon.type;
        document.reference =
            CompteurReferences::formater(prefixe, CompteurReferences::prochainNumeroIndexe(txn, serie, 6), 6);
        document.dateDocument = moment;
        document.statut = DocumentClient::brouillon();
        // A missing or blank currency falls back to the same default that depuisVue uses for a
        // null column.
        document.devise = devise.isEmpty() ? QStringLiteral("FCFA") : devise;
        document.sousTotal = sansResidu(sousTotal);
        document.remise = brouillon.remise;
        document.taxe = brouillon.taxe;
        // A discount equal to the whole (within residue) gives a total of exactly 0.
        document.total = std::max(0.0, sansResidu(sousTotal + brouillon.taxe - brouillon.remise));
        // Nothing is paid yet, so the rest due equals the total. Each deposit then raises one and
        // lowers the other by its amount, apart from float residue.
        document.montantPaye = 0.0;
        document.resteDu = document.total;
        document.validiteJusquAu = brouillon.validiteJusquAu;
        document.dateLivraisonPrevue = brouillon.dateLivraisonPrevue;
        document.documentOrigineId = brouillon.documentOrigineId;
        document.utilisateurId = utilisateurId;
        document.utilisateurNom = utilisateurNom;
        document.notes = notes;
        document.conditions = conditions;
        document.createdAt = moment;
        document.updatedAt = moment;

        // The map supplies the values by column name; its three timestamps are then replaced by
        // the clock's own text.
        QVariantMap colonnes = document.toMap();
        // The one clock's text, to the microsecond, orders two documents of one millisecond.
        colonnes.insert(QStringLiteral("dateDocument"), maintenant);
        colonnes.insert(QStringLiteral("createdAt"), maintenant);
        colonnes.insert(QStringLiteral("updatedAt"), maintenant);
        // One statement text for every draft, so that the prepared statement is reused.
        QVariantList valeurs;
        valeurs.reserve(colonnesEntete().size() - 1);
        // Starts at 1 to match insertionEntete, which leaves out id. Walking the shared column
        // list keeps each value under its own placeholder whatever order the map uses, and a name
        // absent from the map yields an empty value.
        for (qsizetype i = 1; i < colonnesEntete().size(); ++i)
            valeurs << colonnes.value(colonnesEntete().at(i));
        const qint64 id = txn.rawInsert(insertionEntete(), valeurs);

        // Positions start at 0 and follow the caller's order, which recupererParId restores when
        // it reads the lines back.
        int ordre = 0;
        for (DocumentClientLigne ligne : brouillon.lignes) {
            ligne.documentClientId = id;
            ligne.ordre = ordre++;
            // The values follow the column order of insertionLigne. The last two are derived from
            // the quantity and the delivered quantity, and are stored as null when jumeauX2 gives
            // no value.
            txn.rawInsert(insertionLigne(),
                          {id, ouNull(ligne.produitId), ligne.produitNomHistorique.trimmed(),
                           ligne.codeProduitHistorique.trimmed(), ligne.uniteHistorique.trimmed(),
                           ligne.quantite, ligne.quantiteLivree, ligne.prixUnitaire, ligne.remise, ligne.taxe,
                           ligne.totalLigne, ligne.ordre,
                           ouNull(DocumentClientLigne::jumeauX2(ligne.quantite)),
                           ouNull(DocumentClientLigne::jumeauX2(ligne.quantiteLivree))});
        }
        document.id = id;
        document.notes = document.notes.trimmed();
        return document;
    });
}

// Deletes only a draft that has no payment. The payment test and the deletion share one
// transaction, and the payment test runs first so that a draft with a deposit gets its own
// message.
void DocumentClientService::supprimerBrouillon(qint64 id) {
    m_autorisations.exiger(P::documentsClientsSupprimerBrouillon);
    auto db = m_databaseHelper.database();
    db->transaction([&](DatabaseExecutor& txn) {
        const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
        // A draft can hold a deposit, because enregistrerAcompteFixe refuses cancelled documents
        // but not drafts; deleting one here would remove the document the money was taken on.
        if (txn.scalar(QStringLiteral("SELECT 1 FROM paiements_documents_clients WHERE documentClientId = ? "
                                      "LIMIT 1"),
                       {id}))
            throw StateError(messageBrouillonAvecAcompte());
        // The status is tested by the deletion itself, not by an earlier read. A count other than
        // 1 covers a missing id, another shop's document and one that is no longer a draft, all
        // reported with the same message.
        if (txn.rawDelete(
                QStringLiteral("DELETE FROM documents_clients WHERE id = ? AND entrepriseId = ? AND "
                               "statut = 'BROUILLON' AND etablissementId = ?"),
                {id, entrepriseId, etablissementId}) != 1)
            throw StateError(messageBrouillonIntrouvable());
    });
}

// Reads the source through recupererParId and writes through creerBrouillon, so the user needs
// both the viewing and the creating permission, and the copy passes the same checks as a new
// draft. It receives its own reference and date and the customer's current details. Payments are
// not carried over, and the source's status does not matter, so a cancelled document can be
// copied.
DocumentClient DocumentClientService::dupliquer(qint64 id) {
    const auto source = recupererParId(id);
    if (!source)
        throw StateError(messageDocumentIntrouvable());
    const DocumentClient& d = source->document;
    // The customer link is optional on a stored document, but a draft cannot be made without one.
    if (!d.clientId)
        throw StateError(messageSansClient());
    BrouillonDocumentClient copie;
    copie.clientId = *d.clientId;
    copie.type = d.type;
    copie.lignes = source->lignes;
    copie.notes = d.notes;
    copie.conditions = d.conditions;
    copie.validiteJusquAu = d.validiteJusquAu;
    copie.dateLivraisonPrevue = d.dateLivraisonPrevue;
    copie.remise = d.remise;
    copie.taxe = d.taxe;
    // Links the copy back to the document it was made from.
    copie.documentOrigineId = d.id;
    return creerBrouillon(copie);
}

// Validates the input, settles which reference the attempt carries, then lets
// enregistrerAcompteFixe do the writing. The reference is what makes a retry harmless: if its row
// already exists, the attempt ends with PaiementDejaEnregistreException instead of taking the
// money again.
PaiementDocumentClient DocumentClientService::enregistrerAcompte(qint64 documentId, double montant,
                                                                 const QString& modePaiement,
                                                                 const QString& note,
                                                                 const std::optional<QString>& reference) {
    m_autorisations.exiger(P::documentsClientsCreer);
    // This check and those on the payment mode and note come before any number is handed out, so
    // refused input uses up none. NaN needs the finiteness test, as it would slip past "<= 0".
    if (!std::isfinite(montant) || montant <= 0.0)
        throw ArgumentError(messageMontant());
    MontantBorne::exiger(montant);
    const QString mode = modePaiement.trimmed();
    if (mode.isEmpty())
        throw ArgumentError(messageMode());
    ModesPaiement::exigerComptant(mode);
    const QString notePropre = TexteSaisi::exiger(note, TexteSaisi::Genre::Note, QStringLiteral("La note"));
    const auto [utilisateurId, utilisateurNom] = CaisseService::utilisateurCourant(m_utilisateur);

    // One reading serves the series year, the payment date and the document's update time, so they
    // cannot disagree.
    const qint64 micros = m_horloge.maintenantMicros();
    const QString maintenant = Horloge::texteLocal(micros);
    const QDateTime moment = *DateIso::lire(maintenant);
    // The reference names the attempt: fixed by the page before its first attempt, or handed
    // out here, and taken for good by the row that carries it.
    const QString fixee = reference ? reference->trimmed() : QString();
    // Here the name means that the number is handed out by this call; it has nothing to do with
    // the discounts called remise elsewhere. A reference that is absent or blank counts as not
    // fixed.
    const bool remise = fixee.isEmpty();
    // A fixed reference keeps the year written in it. An attempt numbered in December and repeated
    // in January therefore stays in December's series instead of being matched with the new
    // year's.
    const CompteurReferences::Serie serie =
        serieAcompteDocumentClient(remise ? moment.date().year() : anneeAcompteDocumentClient(fixee));
    // For a fixed reference the number is only parsed out of the text, and a malformed one throws
    // here, before anything is written.
    const qint64 numero = remise ? remettreNumeroAcompte(serie) : numeroAcompteDocumentClient(fixee);
    const QString referenceAcompte =
        remise ? CompteurReferences::formater(serie.prefixe, numero, chiffresAcompteDocumentClient) : fixee;
    // Looks for the payment by its reference alone, which belongs to one series over the whole
    // table. It runs at the start of the transaction and is also passed to
    // CommitIncertain::executer. It holds local variables by reference, so it must not outlive
    // this call.
    const auto retrouver = [&](DatabaseExecutor& lecture) -> std::optional<PaiementDocumentClient> {
        const auto ligne = lecture.firstRow(
            QStringLiteral("SELECT * FROM paiements_documents_clients WHERE reference = ? LIMIT 1"),
            {referenceAcompte});
        if (!ligne)
            return std::nullopt;
        return PaiementDocumentClient::fromMap(*ligne);
    };
    try {
        return enregistrerAcompteFixe(documentId, montant, mode, notePropre, referenceAcompte, serie, numero,
                                      maintenant, moment, utilisateurId, utilisateurNom, retrouver);
    } catch (const IssueInconnueException&) {
        // Perhaps stored: the number stays handed out.
        throw;
    } catch (...) {
        // Only a number handed out by this call is given back. One fixed by the caller stays
        // reserved, because the caller may try again with the same reference.
        if (remise)
            rendreNumeroAcompte(serie.serie, numero);
        throw;
    }
}

// Reserves a number before any row exists. The caller should pass the returned reference to
// enregistrerAcompte for every attempt at the same deposit; asking for a new one between attempts
// would make the second look like a separate payment.
QString DocumentClientService::nouvelleReferenceAcompte() {
    const CompteurReferences::Serie serie = serieAcompteDocumentClient(m_horloge.aujourdhui().year());
    return CompteurReferences::formater(serie.prefixe, remettreNumeroAcompte(serie),
                                        chiffresAcompteDocumentClient);
}

// Takes the higher of the next number according to the database and the one after the last handed
// out by this object. If the database says 12 and 12 is already reserved but not stored, the
// result is 13; for a series not yet seen here the memory side gives 1 and the database's 12 wins.
qint64 DocumentClientService::remettreNumeroAcompte(const CompteurReferences::Serie& serie) {
    // The lock covers both the reading and the update of the last number. Without it, two
    // simultaneous calls could see the same value and hand out the same reference.
    QMutexLocker verrou(&m_verrouAcomptes);
    auto db = m_databaseHelper.database();
    const qint64 numero =
        std::max(CompteurReferences::numeroSuivantLu(*db, serie), m_acomptesRemis.value(serie.serie, 0) + 1);
    m_acomptesRemis.insert(serie.serie, numero);
    return numero;
}

// With 12 and 13 both handed out, a failure of 12 changes nothing and may leave a gap, while a
// failure of 13 sets the last number back to 12 so that 13 can be used again. Lowering it for 12
// would allow 13 to be given to a second attempt.
void DocumentClientService::rendreNumeroAcompte(const QString& serie, qint64 numero) {
    QMutexLocker verrou(&m_verrouAcomptes);
    // Only the last one handed out goes back: any other is below a number another attempt holds.
    const auto trouve = m_acomptesRemis.find(serie);
    // The entry is lowered, not removed, so lower numbers still held by other attempts remain
    // covered.
    if (trouve != m_acomptesRemis.end() && *trouve == numero)
        *trouve = numero - 1;
}

// Does all the writing for one deposit in a single transaction, under a reference and time already
// settled by enregistrerAcompte. The order matters: the search for an earlier success comes before
// the balance check, since a deposit that already went through has lowered the balance and its
// retry could otherwise be refused as too large.
PaiementDocumentClient DocumentClientService::enregistrerAcompteFixe(
    qint64 documentId, double montant, const QString& mode, const QString& note,
    const QString& referenceAcompte, const CompteurReferences::Serie& serie, qint64 numero,
    const QString& maintenant, const QDateTime& moment, std::optional<qint64> utilisateurId,
    const QString& utilisateurNom,
    const std::function<std::optional<PaiementDocumentClient>(DatabaseExecutor&)>& retrouver) {
    // The attempt is described by its reference and amount, and the lookup is passed along as the
    // last argument so that the outcome can be searched for by reference.
    return CommitIncertain::executer(
        m_databaseHelper, TentativeEnVol{TentativeEnVol::acompte, referenceAcompte, montant, 0},
        [&](DatabaseExecutor& txn) {
            // An attempt that went through: recording it again would take the money twice.
            if (auto deja = retrouver(txn))
                throw PaiementDejaEnregistreException<PaiementDocumentClient>(std::move(*deja));
            const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
            // The balance is read inside the transaction that changes it; a value read earlier by
            // the page could be out of date.
            const auto document = recupererDansTransaction(txn, documentId, entrepriseId, etablissementId);
            if (!document || document->estAnnule())
                throw StateError(messageIntrouvableOuAnnule());
            const double solde = document->resteDu;
            // The tolerance lets the exact balance be paid despite residue: 0.1 + 0.2 is accepted
            // against a rest of 0.3, and the new balance is brought back to 0. Anything beyond
            // that margin is refused.
            if (montant > solde + kTolerance)
                throw ArgumentError(messageDepassement());

            // The number is taken for good with the row that carries it.
            CompteurReferences::relever(txn, serie, numero);
            PaiementDocumentClient paiement;
            paiement.documentClientId = documentId;
            paiement.reference = referenceAcompte;
            paiement.type = PaiementDocumentClient::typeAcompte();
            paiement.montant = montant;
            paiement.modePaiement = mode;
            paiement.objet = document->reference;
            // The payment row keeps the balance on both sides of it: a deposit of 4000 on a rest
            // of 10000 records 10000 before and 6000 after. The same 6000 is written to the
            // document below.
            paiement.soldeAvant = solde;
            paiement.soldeApres = std::max(0.0, sansResidu(solde - montant));
            paiement.datePaiement = moment;
            paiement.utilisateurId = utilisateurId;
            paiement.utilisateurNom = utilisateurNom;
            paiement.notes = note;
            paiement.createdAt = moment;

            // Cash taken on a document goes into the drawer with it, or the deposit is refused.
            m_caisse.encaisserDansTransaction(txn, mode, montant, OriginesMouvementCaisse::recette,
                                              QStringLiteral("Acompte sur ") + document->reference,
                                              paiement.reference, utilisateurId, utilisateurNom);

            // The clock's text replaces the two dates from the map, so the stored payment date is
            // the same text as the document's updatedAt, and it is what recupererParId sorts
            // payments by.
            QVariantMap colonnes = paiement.toMap();
            colonnes.insert(QStringLiteral("datePaiement"), maintenant);
            colonnes.insert(QStringLiteral("createdAt"), maintenant);
            paiement.id = txn.insert(QStringLiteral("paiements_documents_clients"), colonnes);

            // Only the amounts and the update time change on the document. Its status is left
            // alone, so a draft stays a draft after a deposit, which is why supprimerBrouillon has
            // to look for payments.
            const double paye = document->montantPaye + montant;
            // The old rest in the condition: a writer that changed it since the read above
            // makes this update find no row.
            if (txn.rawUpdate(QStringLiteral("UPDATE documents_clients SET montantPaye = ?, resteDu = ?, "
                                             "updatedAt = ? WHERE id = ? AND resteDu = ?"),
                              {paye, paiement.soldeApres, maintenant, documentId, solde}) != 1)
                throw StateError(messageModifieSimultanement());
            // The audit entry is written with the same executor, after the update has found its
            // row, and holds the paid and due amounts from before and after the deposit.
            m_journal.enregistrerDansTransaction(
                txn, QStringLiteral("acompte"),
                QStringLiteral("Acompte ") + paiement.reference + QStringLiteral(" sur ") +
                    document->reference,
                QStringLiteral("documents_clients"),
                DetailsEntreeAudit{QStringLiteral("document_client"), documentId,
                                   QVariantMap{{QStringLiteral("montantPaye"), document->montantPaye},
                                               {QStringLiteral("resteDu"), solde}},
                                   QVariantMap{{QStringLiteral("reference"), paiement.reference},
                                               {QStringLiteral("montant"), montant},
                                               {QStringLiteral("modePaiement"), mode},
                                               {QStringLiteral("montantPaye"), paye},
                                               {QStringLiteral("resteDu"), paiement.soldeApres}}});
            return paiement;
        },
        retrouver);
}

} // namespace zelvan
