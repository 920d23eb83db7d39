/*
 * Keeps stock-count inventories and their product lines in the SQL database, from draft to the
 * handover for validation. Reads need the right to view or to execute, changes the right to
 * execute; the queries are then tied to the current enterprise and establishment. Changes to an
 * existing draft run in a transaction that first confirms it is still a draft, and a broken rule
 * throws InventaireException. Adding a product copies its current stock to the line, and counting
 * it later stores the difference from that copy. Quantities are held twice, as decimals and as
 * whole numbers of half units (the X2 columns), and both must be written together.
 */
#include "inventory/inventaire_service.h"

#include "catalogue/produit.h"
#include "core/database_connection.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/outbox_writer.h"
#include "core/permission_authorizer.h"
#include "core/permission_refusee_exception.h"
#include "core/texte_saisi.h"
#include "core/utilisateur_connecte.h"
#include "inventory/inventaire_exception.h"
#include "inventory/validation_inventaire.h"

#include <cmath>

namespace zelvan {

namespace {

// Because this never returns, callers can test an optional, refuse, and dereference it on the next
// line without an else branch.
[[noreturn]] void refuser(const QString& message) {
    throw InventaireException(message);
}

// Every observation goes through here: cleaned as every typed note, and a blank one is none.
QVariant texteOuNull(const std::optional<QString>& texte) {
    // An absent text becomes a null QVariant, which binds as SQL NULL.
    if (!texte)
        return QVariant();
    const QString t = TexteSaisi::exiger(*texte, TexteSaisi::Genre::Note, QStringLiteral("L’observation"));
    // The emptiness test comes after the cleaning, so a text that cleaning reduces to nothing is
    // stored as NULL and not as an empty string.
    return t.isEmpty() ? QVariant() : QVariant(t);
}

QString messageBrouillon() {
    return QStringLiteral("Seul un inventaire brouillon peut être modifié.");
}

// The figures of the list, computed in the one grouped query that reads the inventories.
const QString& requeteInventaires() {
    // The LEFT JOIN keeps an inventory that has no lines, and COUNT(d.id) then gives 0 where
    // COUNT(*) would give 1. With three lines, two of them counted with differences of -1 and 0,
    // the figures are 3, 2 and -1. The text stops inside the WHERE clause so that lireInventaires
    // can add a condition, and it must also add the GROUP BY.
    static const QString sql = QStringLiteral(
        "SELECT i.*, COUNT(d.id) AS nombreProduits, "
        "COALESCE(SUM(CASE WHEN d.stockPhysique IS NOT NULL THEN 1 ELSE 0 END), 0) AS nombreProduitsComptes, "
        "COALESCE(SUM(d.ecart), 0) AS ecartTotal "
        "FROM inventaires i LEFT JOIN details_inventaire d ON d.inventaireId = i.id "
        "WHERE i.entrepriseId = ? AND i.etablissementId = ?");
    return sql;
}

} // namespace

InventaireService::InventaireService(Collaborateurs collaborateurs) : m_(collaborateurs) {}

// Builds the reference from the local date and time plus the six digits below the second. An
// instant of 1700000000123456 microseconds ends in -123456. Two inventories created within the
// same second therefore still differ, unless they share the same microsecond.
QString InventaireService::genererReference(qint64 micros) {
    const QDateTime instant = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    // In C++ the remainder of a negative number is negative, so adding a million and reducing
    // again keeps the result between 0 and 999999: -1 gives 999999.
    const qint64 fraction = ((micros % 1000000) + 1000000) % 1000000;
    // Zero padding keeps the parts at a fixed width: month 7 is written 07 and a fraction of 42 is
    // written 000042.
    return QStringLiteral("INV-%1%2%3-%4%5%6-%7")
        .arg(instant.date().year())
        .arg(instant.date().month(), 2, 10, QLatin1Char('0'))
        .arg(instant.date().day(), 2, 10, QLatin1Char('0'))
        .arg(instant.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(instant.time().minute(), 2, 10, QLatin1Char('0'))
        .arg(instant.time().second(), 2, 10, QLatin1Char('0'))
        .arg(fraction, 6, 10, QLatin1Char('0'));
}

// Gives none both when nobody is connected and when the full name is blank, so creerInventaire
// stores NULL rather than an empty author.
std::optional<QString> InventaireService::nomUtilisateur() const {
    const auto identite = m_.utilisateur.utilisateurConnecte();
    if (!identite)
        return std::nullopt;
    const QString nom = identite->nomComplet.trimmed();
    return nom.isEmpty() ? std::nullopt : std::optional<QString>(nom);
}

// Either right is enough to read: someone who may count can also see inventories without holding
// the right to view. The right to execute is demanded only once the right to view is found
// missing.
void InventaireService::exigerLecture() {
    if (m_.autorisations.peut(permissionVoir()))
        return;
    m_.autorisations.exiger(permissionExecuter());
}

// Must run on the same transaction as the write it protects, so that the status checked is the one
// the write relies on. It also proves that the inventory belongs to the current establishment,
// which lets later statements on details_inventaire filter on inventaireId alone.
void InventaireService::verifierBrouillon(DatabaseExecutor& txn, qint64 inventaireId, qint64 entrepriseId,
                                          qint64 etablissementId) {
    const auto statut = txn.scalar(
        QStringLiteral(
            "SELECT statut FROM inventaires WHERE id = ? AND entrepriseId = ? AND etablissementId = ? "
            "LIMIT 1"),
        {inventaireId, entrepriseId, etablissementId});
    // An inventory of another establishment matches no row here, so it gets the same answer as an
    // id that does not exist.
    if (!statut)
        refuser(QStringLiteral("L’inventaire est introuvable."));
    if (statut->toString() != Inventaire::statutBrouillon())
        refuser(messageBrouillon());
}

// Moves the inventory's modification date when one of its lines changes. Callers pass in the
// instant so that the line and its inventory can carry the same one.
void InventaireService::toucherInventaire(DatabaseExecutor& txn, qint64 inventaireId, const QString& instant,
                                          qint64 entrepriseId, qint64 etablissementId) {
    txn.rawUpdate(
        QStringLiteral("UPDATE inventaires SET dateModification = ? WHERE id = ? AND entrepriseId = ? "
                       "AND etablissementId = ?"),
        {instant, inventaireId, entrepriseId, etablissementId});
}

// The clock is read once, and that reading supplies the reference, the inventory date and both
// creation and modification dates, so they cannot disagree. The observation is cleaned before the
// connection is opened, and a single INSERT needs no explicit transaction.
Inventaire InventaireService::creerInventaire(const std::optional<QString>& observation) {
    m_.autorisations.exiger(permissionExecuter());
    const qint64 micros = m_.horloge.maintenantMicros();
    const QString instant = Horloge::texteLocal(micros);
    const QString reference = genererReference(micros);
    const QVariant texte = texteOuNull(observation);
    const std::optional<QString> utilisateur = nomUtilisateur();

    const auto connexion = m_.database.database();
    const auto [entrepriseId, etablissementId] = m_.contexte.exigerIdsAvecExecutor(*connexion);
    // The status literal must stay equal to Inventaire::statutBrouillon(), which the later checks
    // compare against; otherwise a new inventory could not be changed.
    const qint64 id = connexion->rawInsert(
        QStringLiteral(
            "INSERT INTO inventaires (reference, dateInventaire, statut, observation, utilisateur, "
            "dateCreation, dateModification, aggregateSyncId, entrepriseId, etablissementId) "
            "VALUES (?, ?, 'brouillon', ?, ?, ?, ?, ?, ?, ?)"),
        {reference, instant, texte, utilisateur ? QVariant(*utilisateur) : QVariant(), instant, instant,
         m_.outbox.nouveauSyncId(QStringLiteral("inventory")), entrepriseId, etablissementId});

    // The result is assembled from the values just written instead of being read back. QDateTime
    // holds milliseconds, so the microseconds survive only in the reference and not in these
    // dates.
    Inventaire inventaire;
    inventaire.reference = reference;
    inventaire.dateInventaire = inventaire.dateCreation = inventaire.dateModification =
        QDateTime::fromMSecsSinceEpoch(micros / 1000);
    inventaire.observation = texte.isNull() ? std::nullopt : std::optional<QString>(texte.toString());
    inventaire.utilisateur = utilisateur;
    return inventaire.copyWith(id);
}

// Trusts the caller's product only for its id, and for its name as a fallback. The stock, unit and
// active flag are read again inside the transaction, so a product object loaded earlier cannot put
// an outdated stock on the line.
DetailInventaire InventaireService::ajouterProduit(qint64 inventaireId, const Produit& produit) {
    m_.autorisations.exiger(permissionExecuter());
    if (!produit.id)
        refuser(QStringLiteral("Produit invalide."));
    const qint64 produitId = *produit.id;
    return m_.database.database()->transaction([&](DatabaseExecutor& txn) {
        const auto [entrepriseId, etablissementId] = m_.contexte.exigerIdsAvecExecutor(txn);
        verifierBrouillon(txn, inventaireId, entrepriseId, etablissementId);
        // A product may have one line per inventory. The test shares the transaction with the
        // INSERT below, and a second attempt is refused instead of being merged into the existing
        // line.
        if (txn.scalar(
                QStringLiteral("SELECT 1 FROM details_inventaire WHERE inventaireId = ? AND produitId = ? "
                               "LIMIT 1"),
                {inventaireId, produitId}))
            refuser(QStringLiteral("Ce produit est déjà présent dans l’inventaire."));
        const auto ligne = txn.firstRow(
            QStringLiteral(
                "SELECT id, syncId, nom, unite, stock, stockX2, actif FROM produits WHERE id = ? AND "
                "entrepriseId = ? AND etablissementId = ? LIMIT 1"),
            {produitId, entrepriseId, etablissementId});
        if (!ligne)
            refuser(QStringLiteral("Le produit n’existe plus."));
        const QVariant actif = ligne->value(QStringLiteral("actif"));
        // A product whose flag is NULL counts as active; only a stored value other than 1 is
        // refused.
        if (!actif.isNull() && actif.toLongLong() != 1)
            refuser(QStringLiteral("Ce produit est inactif."));
        // The line names its product as every device will: the product's id given now if it
        // never travelled.
        const QString produitSyncId = m_.outbox.syncIdAuPremierEnvoi(txn, RangeeSyncId::Produit, produitId,
                                                                     ligne->value(QStringLiteral("syncId")),
                                                                     entrepriseId, etablissementId);

        const qint64 micros = m_.horloge.maintenantMicros();
        const QString instant = Horloge::texteLocal(micros);
        DetailInventaire d;
        d.inventaireId = inventaireId;
        d.produitId = produitId;
        const QVariant nom = ligne->value(QStringLiteral("nom"));
        d.produitNom = nom.isNull() ? produit.nom : nom.toString();
        const QVariant uniteLue = ligne->value(QStringLiteral("unite"));
        // The unit goes through the same cleaning as a note, so a blank one is stored as NULL and
        // leaves d.unite unset.
        const QVariant unite = uniteLue.isNull() ? QVariant() : texteOuNull(uniteLue.toString());
        if (!unite.isNull())
            d.unite = unite.toString();
        // This is the stock at the moment the product is added. Later differences are measured
        // against this copy, not against the product's stock at the time of counting. A NULL stock
        // reads as 0.
        d.stockTheorique = ligne->value(QStringLiteral("stock")).toDouble();
        d.dateCreation = d.dateModification = QDateTime::fromMSecsSinceEpoch(micros / 1000);
        const QVariant stockX2 = ligne->value(QStringLiteral("stockX2"));
        // The stored half-unit stock wins when there is one; otherwise it is derived from the
        // decimal, so 12.5 gives 25.
        const qint64 theoriqueX2 =
            stockX2.isNull() ? std::llround(d.stockTheorique * 2.0) : stockX2.toLongLong();

        // The INSERT leaves out the physical stock and the difference: a line begins uncounted,
        // which is not the same as counted at 0. modifierComptage fills them in.
        const qint64 id = txn.rawInsert(
            QStringLiteral(
                "INSERT INTO details_inventaire (inventaireId, produitId, produitNom, unite, stockTheorique, "
                "stockTheoriqueX2, dateCreation, dateModification, lineSyncId, produitSyncId) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {inventaireId, produitId, d.produitNom, unite, d.stockTheorique, theoriqueX2, instant, instant,
             m_.outbox.nouveauSyncId(QStringLiteral("inventory-line")), produitSyncId});
        toucherInventaire(txn, inventaireId, instant, entrepriseId, etablissementId);
        d.id = id;
        return d;
    });
}

// Sets a line's count and replaces its observation; passing none erases the earlier text. Only the
// line id is given, so the inventory, its status and its establishment are reached through the
// joins instead of verifierBrouillon.
void InventaireService::modifierComptage(qint64 ligneId, double quantite,
                                         const std::optional<QString>& observation) {
    m_.autorisations.exiger(permissionExecuter());
    // NaN would pass the negative test, since every comparison with it is false, and rounding a
    // non-finite value to an integer gives no usable result. Zero is a valid count.
    if (!std::isfinite(quantite) || quantite < 0)
        refuser(QStringLiteral("Le stock physique doit être un nombre positif ou nul."));
    m_.database.database()->transaction([&](DatabaseExecutor& txn) {
        const auto [entrepriseId, etablissementId] = m_.contexte.exigerIdsAvecExecutor(txn);
        // The join on produits is an inner one, so a line whose product row is gone is also
        // reported as not found.
        const auto ligne = txn.firstRow(
            QStringLiteral(
                "SELECT d.inventaireId, d.stockTheorique, d.stockTheoriqueX2, i.statut, p.venteDemiUnite "
                "FROM details_inventaire d JOIN inventaires i ON i.id = d.inventaireId "
                "JOIN produits p ON p.id = d.produitId "
                "WHERE d.id = ? AND i.entrepriseId = ? AND i.etablissementId = ? LIMIT 1"),
            {ligneId, entrepriseId, etablissementId});
        if (!ligne)
            refuser(QStringLiteral("La ligne d’inventaire est introuvable."));
        if (ligne->value(QStringLiteral("statut")).toString() != Inventaire::statutBrouillon())
            refuser(messageBrouillon());
        const double double2 = quantite * 2.0;
        const qint64 compteX2 = std::llround(double2);
        // Doubling a decimal is exact in binary, so strict equality is a sound test for half
        // steps. 2.5 gives 5.0, which equals 5 and passes; 2.3 gives 4.6, which rounds to 5 and is
        // refused.
        if (double2 != static_cast<double>(compteX2))
            refuser(QStringLiteral("Le stock physique doit respecter un pas de 0,5."));
        // An odd number of half units means a half is left over: 2.5 is 5 halves and is refused
        // for a product sold whole, while 3 is 6 halves and passes. A NULL flag reads as 0 and so
        // demands whole units.
        if (ligne->value(QStringLiteral("venteDemiUnite")).toLongLong() != 1 && compteX2 % 2 != 0)
            refuser(QStringLiteral("Ce produit doit être compté en unités entières."));
        const double theorique = ligne->value(QStringLiteral("stockTheorique")).toDouble();
        const QVariant theoriqueLu = ligne->value(QStringLiteral("stockTheoriqueX2"));
        // Same fallback as in ajouterProduit, for a line that holds no half-unit stock.
        const qint64 theoriqueX2 =
            theoriqueLu.isNull() ? std::llround(theorique * 2.0) : theoriqueLu.toLongLong();
        const QString instant = m_.horloge.texteLocal();
        // Counting 9.5 against a theoretical 12 stores a difference of -2.5, and 19 - 24 = -5 in
        // half units. The WHERE clause needs only the line id because the read above already
        // proved its establishment and draft status.
        txn.rawUpdate(
            QStringLiteral("UPDATE details_inventaire SET stockPhysique = ?, ecart = ?, stockPhysiqueX2 = ?, "
                           "ecartX2 = ?, observation = ?, dateModification = ? WHERE id = ?"),
            {quantite, quantite - theorique, compteX2, compteX2 - theoriqueX2, texteOuNull(observation),
             instant, ligneId});
        toucherInventaire(txn, ligne->value(QStringLiteral("inventaireId")).toLongLong(), instant,
                          entrepriseId, etablissementId);
    });
}

// Returns a line to uncounted, but only if it still holds the count the caller expects, so a later
// correction is not wiped out. An expected 2.5 is compared as 5 half units; a row without that
// column has its decimal doubled and rounded in SQL. The observation is left as it was.
void InventaireService::effacerComptage(qint64 ligneId, qint64 inventaireId, double quantiteAttendue) {
    m_.autorisations.exiger(permissionExecuter());
    // A non-finite quantity cannot match a stored count and must not reach llround, so it gets the
    // same answer as a count that has changed.
    if (!std::isfinite(quantiteAttendue))
        refuser(QStringLiteral("La quantité a été modifiée ensuite ou la ligne n’existe plus."));
    m_.database.database()->transaction([&](DatabaseExecutor& txn) {
        const auto [entrepriseId, etablissementId] = m_.contexte.exigerIdsAvecExecutor(txn);
        verifierBrouillon(txn, inventaireId, entrepriseId, etablissementId);
        const QString instant = m_.horloge.texteLocal();
        // The count is compared in half units, the way it was written.
        const int effaces = txn.rawUpdate(
            QStringLiteral(
                "UPDATE details_inventaire SET stockPhysique = NULL, ecart = NULL, stockPhysiqueX2 = NULL, "
                "ecartX2 = NULL, dateModification = ? WHERE id = ? AND inventaireId = ? AND "
                "stockPhysique IS NOT NULL AND "
                "COALESCE(stockPhysiqueX2, CAST(ROUND(stockPhysique * 2) AS INTEGER)) = ?"),
            {instant, ligneId, inventaireId, static_cast<qint64>(std::llround(quantiteAttendue * 2.0))});
        // No row is updated when the line is gone, belongs to another inventory, is already
        // uncounted or holds another count. All four cases share this message.
        if (effaces != 1)
            refuser(QStringLiteral("La quantité a été modifiée ensuite ou la ligne n’existe plus."));
        toucherInventaire(txn, inventaireId, instant, entrepriseId, etablissementId);
    });
}

// Removes the line itself, whereas effacerComptage keeps the line and clears its count.
void InventaireService::supprimerProduit(qint64 ligneId, qint64 inventaireId) {
    m_.autorisations.exiger(permissionExecuter());
    m_.database.database()->transaction([&](DatabaseExecutor& txn) {
        const auto [entrepriseId, etablissementId] = m_.contexte.exigerIdsAvecExecutor(txn);
        verifierBrouillon(txn, inventaireId, entrepriseId, etablissementId);
        // The inventaireId condition matters: only that inventory was checked as a draft, so a
        // line id from another inventory must match nothing.
        if (txn.rawDelete(QStringLiteral("DELETE FROM details_inventaire WHERE id = ? AND inventaireId = ?"),
                          {ligneId, inventaireId}) != 1)
            refuser(QStringLiteral("La ligne est introuvable."));
        toucherInventaire(txn, inventaireId, m_.horloge.texteLocal(), entrepriseId, etablissementId);
    });
}

// Replaces both the date and the observation, so a caller who changes one must pass the other's
// current value; no observation means NULL.
void InventaireService::modifierInformationsInventaire(qint64 inventaireId, const QDateTime& dateInventaire,
                                                       const std::optional<QString>& observation) {
    m_.autorisations.exiger(permissionExecuter());
    if (!dateInventaire.isValid())
        refuser(QStringLiteral("La date de l’inventaire est invalide."));
    m_.database.database()->transaction([&](DatabaseExecutor& txn) {
        const auto [entrepriseId, etablissementId] = m_.contexte.exigerIdsAvecExecutor(txn);
        verifierBrouillon(txn, inventaireId, entrepriseId, etablissementId);
        // Sets dateModification in the same statement, which is why toucherInventaire is not
        // called here.
        txn.rawUpdate(
            QStringLiteral("UPDATE inventaires SET dateModification = ?, dateInventaire = ?, observation = ? "
                           "WHERE id = ? AND entrepriseId = ? AND etablissementId = ?"),
            {m_.horloge.texteLocal(), DateIso::local(dateInventaire), texteOuNull(observation), inventaireId,
             entrepriseId, etablissementId});
    });
}

void InventaireService::supprimerInventaire(qint64 inventaireId) {
    m_.autorisations.exiger(permissionExecuter());
    m_.database.database()->transaction([&](DatabaseExecutor& txn) {
        const auto [entrepriseId, etablissementId] = m_.contexte.exigerIdsAvecExecutor(txn);
        verifierBrouillon(txn, inventaireId, entrepriseId, etablissementId);
        // Lines go before their inventory so that none is left pointing to a deleted row.
        // Filtering on inventaireId alone is enough after verifierBrouillon.
        txn.rawDelete(QStringLiteral("DELETE FROM details_inventaire WHERE inventaireId = ?"),
                      {inventaireId});
        if (txn.rawDelete(QStringLiteral("DELETE FROM inventaires WHERE id = ? AND entrepriseId = ? AND "
                                         "etablissementId = ?"),
                          {inventaireId, entrepriseId, etablissementId}) != 1)
            refuser(QStringLiteral("L’inventaire est introuvable."));
    });
}

// Serves both the full list and the single read, so the two compute their figures with the same
// SQL.
QList<Inventaire> InventaireService::lireInventaires(std::optional<qint64> inventaireId) {
    exigerLecture();
    const auto connexion = m_.database.database();
    const auto [entrepriseId, etablissementId] = m_.contexte.exigerIdsAvecExecutor(*connexion);
    QVariantList arguments{entrepriseId, etablissementId};
    QString sql = requeteInventaires();
    if (inventaireId) {
        // GROUP BY is needed even for a single id: an aggregate query without it returns one row
        // when nothing matches, and an unknown id would come back as an inventory full of NULLs
        // instead of an empty list.
        sql += QStringLiteral(" AND i.id = ? GROUP BY i.id");
        // Arguments bind by position, so the id is appended last, like its condition in the text.
        arguments << *inventaireId;
    } else {
        // The id settles the order of inventories that share the same date, newest row first.
        sql += QStringLiteral(" GROUP BY i.id ORDER BY i.dateInventaire DESC, i.id DESC");
    }
    QList<Inventaire> inventaires;
    for (const SqlRow& ligne : connexion->rawQuery(sql, arguments))
        inventaires << Inventaire::fromMap(ligne);
    return inventaires;
}

QList<Inventaire> InventaireService::recupererInventaires() {
    return lireInventaires(std::nullopt);
}

std::optional<Inventaire> InventaireService::recupererInventaireParId(qint64 inventaireId) {
    const QList<Inventaire> lus = lireInventaires(inventaireId);
    return lus.isEmpty() ? std::nullopt : std::optional<Inventaire>(lus.first());
}

// The lines table is filtered by establishment through its inventory, hence the join. An unknown
// inventory, or one from elsewhere, gives an empty list and not an error.
QList<DetailInventaire> InventaireService::recupererDetails(qint64 inventaireId) {
    exigerLecture();
    const auto connexion = m_.database.database();
    const auto [entrepriseId, etablissementId] = m_.contexte.exigerIdsAvecExecutor(*connexion);
    static const QString sql =
        QStringLiteral("SELECT ") + DetailInventaire::colonnes() +
        QStringLiteral(" FROM details_inventaire d JOIN inventaires i ON i.id = d.inventaireId "
                       "WHERE d.inventaireId = ? AND i.entrepriseId = ? AND "
                       "i.etablissementId = ? ORDER BY d.produitNom COLLATE NOCASE ASC");
    QList<DetailInventaire> lignes;
    DetailInventaire::DatesLues dates;
    connexion->rawQueryEach(sql, {inventaireId, entrepriseId, etablissementId}, [&](const SqlRowView& ligne) {
        lignes << DetailInventaire::depuisLigne(ligne, dates);
    });
    return lignes;
}

// Reads the inventory first, with the establishment filter, then its lines by inventaireId alone,
// since the first read has settled whose they are. The totals are added up while the lines pass,
// which avoids a separate grouped query.
std::optional<InventaireService::InventaireAvecDetails>
InventaireService::recupererInventaireAvecDetails(qint64 inventaireId) {
    exigerLecture();
    const auto connexion = m_.database.database();
    const auto [entrepriseId, etablissementId] = m_.contexte.exigerIdsAvecExecutor(*connexion);
    const auto entete = connexion->firstRow(
        QStringLiteral("SELECT * FROM inventaires WHERE id = ? AND entrepriseId = ? AND etablissementId = ?"),
        {inventaireId, entrepriseId, etablissementId});
    // None means there is no such inventory here; an inventory without lines still returns, with
    // an empty list.
    if (!entete)
        return std::nullopt;
    InventaireAvecDetails lu{Inventaire::fromMap(*entete), {}};
    static const QString sql = QStringLiteral("SELECT ") + DetailInventaire::colonnes() +
                               QStringLiteral(" FROM details_inventaire d WHERE d.inventaireId = ? "
                                              "ORDER BY d.produitNom COLLATE NOCASE ASC");
    DetailInventaire::DatesLues dates;
    qint64 comptees = 0;
    double ecarts = 0;
    connexion->rawQueryEach(sql, {inventaireId}, [&](const SqlRowView& ligne) {
        DetailInventaire d = DetailInventaire::depuisLigne(ligne, dates);
        // The test is on presence, not on value: a line counted at 0 is counted, one never counted
        // is not.
        if (d.stockPhysique)
            ++comptees;
        if (d.ecart)
            ecarts += *d.ecart;
        lu.lignes << std::move(d);
    });
    // The same figures as the list's grouped read: the lines, the counted ones, the sum of
    // the differences truncated toward zero.
    lu.inventaire.nombreProduits = lu.lignes.size();
    lu.inventaire.nombreProduitsComptes = comptees;
    // A total of -2.5 becomes -2. Converting a non-finite sum to an integer is undefined in C++,
    // so it is replaced by 0.
    lu.inventaire.ecartTotal = std::isfinite(ecarts) ? static_cast<qint64>(std::trunc(ecarts)) : 0;
    return lu;
}

// Checks the right and cleans the note, then leaves the rest to ValidationInventaire, which
// receives the same collaborators. No draft check is made at this point.
void InventaireService::validerInventaire(qint64 inventaireId, const QString& observations,
                                          StrategieProduitsNonComptes strategie, SuiviProgression* suivi) {
    m_.autorisations.exiger(permissionExecuter());
    // Unlike the observations saved elsewhere, a blank note is passed on as an empty string and
    // not turned into NULL.
    const QString note =
        TexteSaisi::exiger(observations, TexteSaisi::Genre::Note, QStringLiteral("L’observation"));
    ValidationInventaire::Demande demande{inventaireId, note, strategie, suivi, nomUtilisateur()};
    ValidationInventaire(m_, demande).executer();
}

} // namespace zelvan
