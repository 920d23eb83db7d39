/*
 * Reads, creates, receives, corrects and deletes product lots, and handles the lot side of a sale.
 * A sale loads its lots in the order of expiry, `allouerFefo` shares the quantity among them
 * without writing, and `consommerAllocationsDansTransaction` then takes the units and records
 * them; `deplacerLotsVente` later gives them back or takes them again from those records. Changes
 * of quantity are passed on as signed half units or as adjustments of the product's stock. The
 * methods named `DansTransaction` test no permission themselves and count on the caller's
 * transaction to undo a refused operation.
 */
#include "stock/lot_service.h"

#include "core/audit_writer.h"
#include "core/database_connection.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/outbox_writer.h"
#include "core/permission_authorizer.h"
#include "core/permission_refusee_exception.h"
#include "core/valeur_ligne.h"
#include "core/zelvan_exception.h"
#include "stock/lot_exception.h"
#include "stock/statuts_lot.h"
#include "stock/stock_adjustment_exception.h"
#include "stock/stock_adjustment_service.h"
#include "stock/texte_quantite_lot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace zelvan {

namespace {

// Far below the half unit in which lots are counted, so it absorbs the residue of decimal
// arithmetic without hiding a real quantity.
constexpr double tolerance = 1e-6;

// The two placeholders must be the last of their statement, enterprise before establishment,
// because `avecContexte` appends the two ids in that order.
const QString colonnesContexte = QStringLiteral("entrepriseId = ? AND etablissementId = ?");

// Lots without an expiry date (NULL or blank) come after the dated ones.
const QString sansDate = QStringLiteral("(l.datePeremption IS NULL OR TRIM(l.datePeremption) = '')");

// Rounds to the nearest half unit, a tie going away from zero: 2.5 gives 5, 2.3 gives 4.6 and so
// 5, 2.2 gives 4.4 and so 4.
qint64 demiUnites(double quantite) {
    return std::llround(quantite * 2.0);
}

QVariantList avecContexte(QVariantList arguments, const EnterpriseContext& contexte) {
    arguments << contexte.entrepriseId() << contexte.etablissementId();
    return arguments;
}

// NULL, empty and blank identifiers all come out as an empty string, which leaves callers a single
// test.
QString texteSyncId(const QVariant& valeur) {
    return valeur.isNull() ? QString() : valeur.toString().trimmed();
}

// Runs `action` inside a transaction: the caller's when `executor` is one, a new one when it
// is the bare connection, so that a read and the statuses it writes stay together.
template <typename Action> auto dansTransaction(DatabaseExecutor& executor, Action&& action) {
    // When the cast gives null, the action runs directly on the executor received, and its writes
    // stand or fall with the transaction of whoever opened it.
    if (auto* connexion = dynamic_cast<DatabaseConnection*>(&executor)) {
        return connexion->transaction(std::forward<Action>(action));
    }
    return action(executor);
}

// The status the refresh stores for one row read in full, by the rule of its UPDATE: a
// quantity that is not a number above 0 empties the lot, an expiry day before today expires
// it, anything else is active.
QString statutRafraichi(const QVariant& quantite, const Lot& lot, const QDateTime& instant) {
    const bool nombre = quantite.typeId() == QMetaType::LongLong || quantite.typeId() == QMetaType::Double;
    if (!(nombre && quantite.toDouble() > 0)) {
        return StatutsLot::epuise();
    }
    // The quantity has already been judged above, so a fixed 1.0 is passed and the expiry alone
    // decides.
    if (StatutsLot::calculer(lot.datePeremption, 1.0, instant) == StatutsLot::expire()) {
        return StatutsLot::expire();
    }
    return StatutsLot::actif();
}

} // namespace

LotService::LotService(DatabaseHelper& databaseHelper, EnterpriseContextService& contextService,
                       PermissionAuthorizer& permissions, StockAdjustmentService& stockAdjustmentService,
                       OutboxWriter& outbox, AuditWriter& journal, Horloge& horloge)
    : m_db(databaseHelper), m_contextService(contextService), m_permissions(permissions),
      m_stockAdjustment(stockAdjustmentService), m_outbox(outbox), m_journal(journal), m_horloge(horloge) {}

QDateTime LotService::maintenant() const {
    return m_horloge.maintenant();
}

// Accepts the user as soon as one of the codes is granted. A refusal moves on to the next code,
// and the refusal of the last one is what the caller receives, so the order of the list decides
// which missing permission is reported. The list must hold at least one code, since an empty one
// tests nothing. Exceptions other than a refusal are not caught and end the search at once.
void LotService::exigerUneDe(const QStringList& codes) {
    for (qsizetype i = 0; i < codes.size(); ++i) {
        try {
            m_permissions.exiger(codes.at(i));
            return;
        } catch (const PermissionRefuseeException&) {
            if (i + 1 == codes.size()) {
                throw;
            }
        }
    }
}

// ---- Statuses and reads

int LotService::rafraichirStatutsAvecExecutor(DatabaseExecutor& executor, const EnterpriseContext& contexte,
                                              std::optional<qint64> produitId, const QDateTime& instant) {
    // A status depends on the current day as well as on the quantity, so a stored one can go out
    // of date overnight without any write. That is why the reads below refresh before they select.
    return m_lots.rafraichirStatutsDansTransaction(executor, contexte.entrepriseId(),
                                                   contexte.etablissementId(), produitId, instant);
}

int LotService::rafraichirStatuts(std::optional<qint64> produitId) {
    const QDateTime instant = maintenant();
    return m_db.database()->transaction([&](DatabaseExecutor& tx) {
        const EnterpriseContext contexte = m_contextService.exigerAvecExecutor(tx);
        return rafraichirStatutsAvecExecutor(tx, contexte, produitId, instant);
    });
}

// Lists the lots of one product, or of the whole establishment when no product is given. The
// refresh and the select share a transaction, so the rows returned carry the statuses just
// written. No permission is tested here: callers do it first, each with its own code.
QList<Lot> LotService::lireLots(std::optional<qint64> produitId) {
    const QDateTime instant = maintenant();
    const SqlRows lignes = m_db.database()->transaction([&](DatabaseExecutor& tx) {
        const EnterpriseContext contexte = m_contextService.exigerAvecExecutor(tx);
        rafraichirStatutsAvecExecutor(tx, contexte, produitId, instant);
        // The left join keeps a lot whose product row cannot be found; its product name is then
        // absent.
        QString sql = QStringLiteral(
            "SELECT l.*, p.nom AS produitNom FROM lots l LEFT JOIN produits p ON p.id = l.produitId "
            "WHERE l.entrepriseId = ? AND l.etablissementId = ?");
        QVariantList arguments{contexte.entrepriseId(), contexte.etablissementId()};
        if (produitId) {
            sql += QStringLiteral(" AND l.produitId = ?");
            arguments << *produitId;
        }
        // Among lots with the same expiry the latest entry comes first here, whereas the reads
        // made for a sale put the earliest entry first. This order is for listing and must not be
        // used to allocate units.
        sql += QStringLiteral(" ORDER BY ") + sansDate +
               QStringLiteral(", l.datePeremption ASC, l.dateEntree DESC, l.id DESC");
        return tx.rawQuery(sql, arguments);
    });
    // The conversion needs no database, so it waits until the transaction has ended.
    QList<Lot> lots;
    lots.reserve(lignes.size());
    for (const SqlRow& ligne : lignes) {
        lots.append(Lot::fromMap(ligne));
    }
    return lots;
}

QList<Lot> LotService::recupererLots() {
    m_permissions.exiger(QStringLiteral("lots.voir"));
    return lireLots(std::nullopt);
}

QList<Lot> LotService::recupererLotsProduit(qint64 produitId) {
    // Selling and buying both need the lots of the product in hand, so either right opens this
    // list without the right to see the lots as a whole.
    exigerUneDe(
        {QStringLiteral("lots.voir"), QStringLiteral("ventes.creer"), QStringLiteral("achats.creer")});
    return lireLots(produitId);
}

std::optional<Lot> LotService::recupererLotParId(qint64 lotId) {
    m_permissions.exiger(QStringLiteral("lots.voir"));
    const QDateTime instant = maintenant();
    const auto ligne = m_db.database()->transaction([&](DatabaseExecutor& tx) {
        const EnterpriseContext contexte = m_contextService.exigerAvecExecutor(tx);
        // The product of the lot is not known before it is read, so the refresh covers the whole
        // establishment.
        rafraichirStatutsAvecExecutor(tx, contexte, std::nullopt, instant);
        return tx.firstRow(QStringLiteral("SELECT l.*, p.nom AS produitNom FROM lots l "
                                          "LEFT JOIN produits p ON p.id = l.produitId "
                                          "WHERE l.id = ? AND l.entrepriseId = ? AND l.etablissementId = ?"),
                           avecContexte({lotId}, contexte));
    });
    // A lot of another establishment gives the same empty answer as one that does not exist.
    if (!ligne) {
        return std::nullopt;
    }
    return Lot::fromMap(*ligne);
}

PilotagePeremption LotService::recupererPilotagePeremptions() {
    m_permissions.exiger(QStringLiteral("peremptions.voir"));
    // Calls `lireLots` and not `recupererLots`, so a user who may see expiries does not also need
    // `lots.voir`. The calculation therefore works on freshly refreshed statuses.
    return PilotagePeremption::calculer(lireLots(std::nullopt), maintenant());
}

// ---- Manual creation, purchase entry, correction, deletion

Lot LotService::ajouterLot(const Lot& lot) {
    // Creates the lot empty, then brings in its opening quantity as a stock adjustment, so that
    // the product's stock is moved by the same operation. For 12 units, the row goes in at 0, its
    // creation is queued for synchronisation, and an adjustment of +12 follows, tied to the new
    // lot. These steps share one transaction: a refusal at any of them leaves neither a lot nor a
    // queued message.
    m_permissions.exiger(QStringLiteral("lots.gerer"));
    const QString numero = lot.numeroLot.trimmed();
    if (lot.produitId < 1) {
        throw LotException(QStringLiteral("Produit invalide."));
    }
    if (numero.isEmpty()) {
        throw LotException(QStringLiteral("Le numéro de lot est obligatoire."));
    }
    if (lot.quantiteDisponible < 0) {
        throw LotException(QStringLiteral("La quantité disponible ne peut pas être négative."));
    }
    // A lot typed by hand starts with whole units, though `ajusterQuantiteLot` later accepts
    // halves. The finite test is needed because infinity equals its own floor and would pass the
    // second comparison.
    if (!std::isfinite(lot.quantiteDisponible) ||
        lot.quantiteDisponible != std::floor(lot.quantiteDisponible)) {
        throw LotException(QStringLiteral("La quantité disponible doit être un nombre entier."));
    }
    if (lot.prixAchat < 0) {
        throw LotException(QStringLiteral("Le prix d’achat ne peut pas être négatif."));
    }
    // Tested only when both dates are given; an expiry equal to the fabrication date is accepted.
    if (lot.dateFabrication && lot.datePeremption && *lot.datePeremption < *lot.dateFabrication) {
        throw LotException(QStringLiteral("La date de péremption doit être postérieure à la fabrication."));
    }

    const QDateTime instant = maintenant();
    // The typed quantity and status are replaced by 0 and exhausted, to match the empty row that
    // is inserted. The local id is then removed because this map becomes the outbox payload, where
    // the lot is named by its sync id.
    QVariantMap ligne = lot.copyWith(numero, 0.0, StatutsLot::epuise(), instant, instant).toMap();
    ligne.remove(QStringLiteral("id"));

    const SqlRow relue = m_db.database()->transaction([&](DatabaseExecutor& tx) {
        const EnterpriseContext contexte = m_contextService.exigerAvecExecutor(tx);
        const auto produit = tx.firstRow(
            QStringLiteral("SELECT id, suiviLots, syncId FROM produits WHERE id = ? AND ") + colonnesContexte,
            avecContexte({lot.produitId}, contexte));
        if (!produit) {
            throw LotException(QStringLiteral("Produit introuvable."));
        }
        if (produit->value(QStringLiteral("suiviLots")).toLongLong() != 1) {
            throw LotException(QStringLiteral("Ce produit n’est pas configuré pour le suivi par lots."));
        }
        if (lot.fournisseurId &&
            !tx.firstRow(QStringLiteral("SELECT id FROM fournisseurs WHERE id = ? AND ") + colonnesContexte,
                         avecContexte({*lot.fournisseurId}, contexte))) {
            throw LotException(
                QStringLiteral("Le fournisseur sélectionné est introuvable dans cet établissement."));
        }
        ligne.insert(contexte.valeursSql());
        // The payload names the product by its sync id, so this id must be settled before the lot
        // is queued.
        const QString produitSyncId = m_outbox.syncIdAuPremierEnvoi(
            tx, RangeeSyncId::Produit, lot.produitId, produit->value(QStringLiteral("syncId")),
            contexte.entrepriseId(), contexte.etablissementId());
        const QString lotSyncId = m_outbox.nouveauSyncId(QStringLiteral("batch"));
        ligne.insert(QStringLiteral("syncId"), lotSyncId);
        NouveauLot nouveau;
        nouveau.syncId = lotSyncId;
        nouveau.produitId = lot.produitId;
        nouveau.numeroLot = numero;
        nouveau.quantite = 0.0;
        // The dates are taken from `ligne`, already turned into text, so that the stored row and
        // the queued payload carry the same values.
        nouveau.dateEntree = ligne.value(QStringLiteral("dateEntree"));
        nouveau.dateFabrication = ligne.value(QStringLiteral("dateFabrication"));
        nouveau.datePeremption = lot.datePeremption;
        nouveau.prixAchat = lot.prixAchat;
        nouveau.fournisseurId = ligne.value(QStringLiteral("fournisseurId"));
        nouveau.dateCreation = ligne.value(QStringLiteral("dateCreation"));
        nouveau.dateModification = ligne.value(QStringLiteral("dateModification"));
        nouveau.entrepriseId = contexte.entrepriseId();
        nouveau.etablissementId = contexte.etablissementId();
        nouveau.instant = instant;
        qint64 lotId = 0;
        try {
            lotId = m_lots.creerDansTransaction(tx, nouveau);
        } catch (const DatabaseException& e) {
            // The database itself detects a duplicate number, and only that failure is reworded
            // for the user; any other database error goes on unchanged.
            if (e.isUniqueViolation()) {
                throw LotException(QStringLiteral("Ce numéro de lot existe déjà pour ce produit."));
            }
            throw;
        }
        // The payload still says quantity 0: the lot is announced as created empty, and the
        // opening quantity belongs to the adjustment that follows.
        QVariantMap payload = ligne;
        payload.insert(QStringLiteral("produitSyncId"), produitSyncId);
        m_outbox.enqueue(lotSyncId, QStringLiteral("batch"), contexte.entrepriseId(),
                         contexte.etablissementId(), tx, SyncOperation::Create, payload);
        // With a quantity of 0 the lot stays empty and no movement is made. A refusal by the
        // adjustment service is rethrown as a `LotException`, so callers have one type to catch
        // for a refused lot.
        if (lot.quantiteDisponible > 0) {
            try {
                m_stockAdjustment.ajusterDansTransaction(
                    tx, QStringLiteral("Création manuelle du lot ") + numero, lot.produitId, lotId,
                    QStringLiteral("ajustement_lot"), lot.quantiteDisponible, lotId);
            } catch (const StockAdjustmentException& e) {
                throw LotException(e.message());
            }
        }
        // The row is read again because the values in hand date from before the adjustment and
        // still say 0.
        return tx.firstRow(QStringLiteral("SELECT * FROM lots WHERE id = ?"), {lotId}).value_or(SqlRow{});
    });
    return Lot::fromMap(relue);
}

namespace {

// What an entry must hold before any row is read.
void verifierEntreeAchat(const EntreeAchatLot& entree) {
    if (entree.numeroLot.trimmed().isEmpty()) {
        throw LotException(
            QStringLiteral("Le numéro de lot est obligatoire pour un produit suivi par lots."));
    }
    // Written as a negated comparison so that NaN is refused as well: comparisons with NaN are
    // false, and `quantite <= 0` would let it through. The price test below follows the same
    // pattern.
    if (!(entree.quantite > 0)) {
        throw LotException(QStringLiteral("La quantité du lot doit être positive."));
    }
    if (!(entree.prixAchat >= 0)) {
        throw LotException(QStringLiteral("Le prix d’achat du lot est invalide."));
    }
    if (entree.dateFabrication && entree.datePeremption && *entree.datePeremption < *entree.dateFabrication) {
        throw LotException(QStringLiteral("La date de péremption doit être postérieure à la fabrication."));
    }
}

} // namespace

// The three overloads end in the last one: this one finds the enterprise and establishment, the
// next adds the time, the last does the work. A caller with many lines can settle these once and
// call the last directly, which gives its lines one shared timestamp. The entry is checked here
// before the context is read, and again in the last overload because that one can be called on its
// own.
void LotService::enregistrerEntreeAchatDansTransaction(DatabaseExecutor& transaction,
                                                       const EntreeAchatLot& entree) {
    verifierEntreeAchat(entree);
    const EnterpriseContext contexte = m_contextService.exigerAvecExecutor(transaction);
    enregistrerEntreeAchatDansTransaction(transaction, entree, contexte.entrepriseId(),
                                          contexte.etablissementId());
}

void LotService::enregistrerEntreeAchatDansTransaction(DatabaseExecutor& transaction,
                                                       const EntreeAchatLot& entree, qint64 entrepriseId,
                                                       qint64 etablissementId) {
    const QDateTime instant = maintenant();
    enregistrerEntreeAchatDansTransaction(transaction, entree, entrepriseId, etablissementId, instant,
                                          DateIso::local(instant));
}

// Enters a received quantity under its lot number, creating the lot when the product has none of
// that number and adding to it otherwise. If the product holds "AB12" with 4.5 units and 10 arrive
// as " ab12 ", the existing lot is found and the change passed on is +20 half units, which brings
// it to 14.5.
void LotService::enregistrerEntreeAchatDansTransaction(DatabaseExecutor& transaction,
                                                       const EntreeAchatLot& entree, qint64 entrepriseId,
                                                       qint64 etablissementId, const QDateTime& instant,
                                                       const QString& horodatage) {
    verifierEntreeAchat(entree);
    const QString numero = entree.numeroLot.trimmed();

    // Lot numbers are matched without regard to case, accented letters included, which
    // SQLite's LOWER does not fold; a product has few lots. A receipt enters hundreds of
    // lines in one go: the rows are read by position and the statements below keep one
    // text each, so that a line costs its two statements and nothing to build them.
    struct LotExistant {
        qint64 id = 0;
        QVariant syncId;
        QVariant quantiteDisponible;
        QVariant datePeremption;
    };
    std::optional<LotExistant> existant;
    static const QString lecture =
        QStringLiteral("SELECT id, syncId, numeroLot, quantiteDisponible, datePeremption FROM lots "
                       "WHERE produitId = ? AND entrepriseId = ? AND etablissementId = ? ORDER BY id");
    transaction.rawQueryEach(
        lecture, {entree.produitId, entrepriseId, etablissementId}, [&](const SqlRowView& ligne) {
            // Should two stored numbers differ only by case or outer spaces, the one with the
            // lowest id wins, because the rows come in id order and later matches are passed over.
            if (existant || ligne.text(2).trimmed().compare(numero, Qt::CaseInsensitive) != 0)
                return;
            existant = LotExistant{ligne.integer(0), ligne.value(1), ligne.value(3), ligne.value(4)};
        });

    if (!existant) {
        // The received quantity goes in with the row itself, unlike `ajouterLot`, which inserts 0
        // and adjusts afterwards.
        NouveauLot nouveau;
        nouveau.syncId = m_outbox.nouveauSyncId(QStringLiteral("batch"));
        nouveau.produitId = entree.produitId;
        nouveau.numeroLot = numero;
        nouveau.quantite = entree.quantite;
        nouveau.dateEntree = DateIso::local(entree.dateEntree);
        nouveau.dateFabrication = ValeurLigne::ouNull(entree.dateFabrication);
        nouveau.datePeremption = entree.datePeremption;
        nouveau.prixAchat = entree.prixAchat;
        nouveau.fournisseurId = ValeurLigne::ouNull(entree.fournisseurId);
        nouveau.dateCreation = horodatage;
        nouveau.dateModification = horodatage;
        nouveau.entrepriseId = entrepriseId;
        nouveau.etablissementId = etablissementId;
        nouveau.instant = instant;
        m_lots.creerDansTransaction(transaction, nouveau);
        return;
    }

    // A lot made before identifiers existed is named as a sale would name it, so that both
    // roads agree on it.
    m_outbox.syncIdAuPremierEnvoi(transaction, RangeeSyncId::Lot, existant->id, existant->syncId,
                                  entrepriseId, etablissementId, FormeSyncId::Heritee);
    // This is the expiry in force after the entry: the one received if there is one, otherwise the
    // one stored. Without this step, a receipt that gives no date would hand the change an undated
    // lot. A stored text that cannot be read leaves the date absent.
    std::optional<QDateTime> peremption = entree.datePeremption;
    if (!peremption && !existant->datePeremption.isNull()) {
        if (const QString stockee = existant->datePeremption.toString(); !stockee.isEmpty())
            peremption = DateIso::lire(stockee);
    }
    // The dates and the supplier the entry does not give keep what the lot holds.
    ChangementLot changement;
    changement.lotId = existant->id;
    changement.quantiteLue = existant->quantiteDisponible;
    changement.datePeremption = peremption;
    changement.variationX2 = demiUnites(entree.quantite);
    // The purchase and the receipt check the units of their lines.
    changement.demiUnitesAdmises = true;
    changement.instant = instant;
    changement.horodatage = horodatage;
    changement.entree =
        EntreeSurLot{entree.prixAchat, ValeurLigne::ouNull(entree.dateFabrication),
                     ValeurLigne::ouNull(entree.datePeremption), ValeurLigne::ouNull(entree.fournisseurId)};
    // An empty result means that the change was not applied. Throwing here keeps the purchase from
    // being completed with units that no lot received.
    if (!m_lots.appliquerDansTransaction(transaction, entrepriseId, etablissementId, changement)) {
        throw LotException(QStringLiteral("Impossible de mettre à jour le lot."));
    }
}

// Brings a lot to a typed quantity by computing the gap in half units and handing it to the stock
// adjustment service, so the product moves with the lot. From 10 to 7.5 the gap is 15 - 20 = -5
// half units, an adjustment of -2.5. Returns the movement made, or nothing when the two quantities
// count the same number of half units.
std::optional<MouvementStock> LotService::ajusterQuantiteLot(qint64 lotId, const QString& motif,
                                                             double nouvelleQuantite) {
    m_permissions.exiger(QStringLiteral("inventaires.executer"));
    // Lots may hold halves: any whole number of half units from zero up is a quantity.
    if (!std::isfinite(nouvelleQuantite) || nouvelleQuantite < 0 ||
        nouvelleQuantite * 2.0 != std::floor(nouvelleQuantite * 2.0)) {
        throw LotException(
            QStringLiteral("La quantité disponible doit être positive ou nulle, par demi-unités entières."));
    }
    struct Resultat {
        std::optional<MouvementStock> mouvement;
        qint64 produitId = 0;
        double variation = 0;
    };
    // The lot is read and the change computed inside the adjustment's transaction, so that a
    // sale committed in between cannot turn the typed quantity into another one.
    const Resultat resultat = m_db.database()->transaction([&](DatabaseExecutor& tx) {
        const EnterpriseContext contexte = m_contextService.exigerAvecExecutor(tx);
        const auto ligne = tx.firstRow(
            QStringLiteral(
                "SELECT id, produitId, quantiteDisponible, datePeremption FROM lots WHERE id = ? AND ") +
                colonnesContexte,
            avecContexte({lotId}, contexte));
        if (!ligne) {
            throw LotException(QStringLiteral("Lot introuvable."));
        }
        Resultat r;
        r.produitId = ligne->value(QStringLiteral("produitId")).toLongLong();
        // Counted in half units: a lot an older version left off the grid (2.3) is corrected
        // to any quantity on it, the product moving by what the half units say.
        const double stockee = ligne->value(QStringLiteral("quantiteDisponible")).toDouble();
        // Both sides are rounded before the subtraction. A stored 2.3 counts as 5 half units, so a
        // typed 4 gives 8 - 5 = 3 and the product moves by 1.5, not by 1.7.
        const qint64 variationX2 = demiUnites(nouvelleQuantite) - demiUnites(stockee);
        r.variation = static_cast<double>(variationX2) / 2.0;
        if (variationX2 == 0) {
            // A stored 2.3 and a typed 2.5 are both 5 half units: the gap is 0, yet the decimals
            // differ. The lot is rewritten with no movement and no audit entry, and the method
            // returns an empty result.
            if (stockee != nouvelleQuantite) {
                // Already that many half units for the product and the journal: only the
                // decimal column is brought back on the grid, if the lot still holds it.
                const QDateTime instant = maintenant();
                ChangementLot surLaGrille;
                surLaGrille.lotId = lotId;
                surLaGrille.quantiteLue = ligne->value(QStringLiteral("quantiteDisponible"));
                surLaGrille.datePeremption =
                    ValeurLigne::dateOptionnelle(*ligne, QStringLiteral("datePeremption"));
                surLaGrille.garde = GardeLot::InchangeDepuisLecture;
                surLaGrille.demiUnitesAdmises = true;
                surLaGrille.instant = instant;
                surLaGrille.horodatage = DateIso::local(instant);
                // The result is dropped deliberately: if the guard finds that the lot has changed
                // since the read, nothing is written, and this tidying is not worth refusing the
                // request for.
                static_cast<void>(m_lots.appliquerDansTransaction(tx, contexte.entrepriseId(),
                                                                  contexte.etablissementId(), surLaGrille));
            }
            return r;
        }
        try {
            // The source type `ajustement_lot` is the one `supprimerLot` looks for among the
            // movements, so it must stay the same in both places for an adjusted lot to count as
            // having a history.
            r.mouvement = m_stockAdjustment.ajusterDansTransaction(
                tx, motif, r.produitId, lotId, QStringLiteral("ajustement_lot"), r.variation, lotId);
        } catch (const StockAdjustmentException& e) {
            throw LotException(e.message());
        }
        // The entry commits with the adjustment, or neither does.
        m_journal.enregistrerDansTransaction(
            tx, QStringLiteral("ajustement"), QStringLiteral("Ajustement manuel de stock : ") + motif,
            QStringLiteral("stock"),
            DetailsEntreeAudit{
                QStringLiteral("produit"), r.produitId, std::nullopt,
                QVariantMap{{QStringLiteral("variation"), r.variation}, {QStringLiteral("lotId"), lotId}}});
        return r;
    });
    return resultat.mouvement;
}

// Deletes a lot that is empty and has left no trace in sales, losses or adjustments. The checks,
// the deletion and its announcement share one transaction, so the outbox does not announce a
// deletion that was refused.
void LotService::supprimerLot(qint64 lotId) {
    m_permissions.exiger(QStringLiteral("lots.gerer"));
    m_db.database()->transaction([&](DatabaseExecutor& tx) {
        const EnterpriseContext contexte = m_contextService.exigerAvecExecutor(tx);
        const auto ligne =
            tx.firstRow(QStringLiteral("SELECT id, syncId, quantiteDisponible FROM lots WHERE id = ? AND ") +
                            colonnesContexte,
                        avecContexte({lotId}, contexte));
        if (!ligne) {
            throw LotException(QStringLiteral("Lot introuvable."));
        }
        // A lot that never travelled still announces its deletion under an id of its own.
        QString syncId = texteSyncId(ligne->value(QStringLiteral("syncId")));
        if (syncId.isEmpty()) {
            syncId = m_outbox.nouveauSyncId(QStringLiteral("batch"));
        }
        // A residue of up to a millionth of a unit counts as empty.
        if (ligne->value(QStringLiteral("quantiteDisponible")).toDouble() > tolerance) {
            throw LotException(
                QStringLiteral("Ce lot contient encore des unités et ne peut pas être supprimé."));
        }
        // The three counts are added in one statement because a single row in any of them is
        // enough to keep the lot. A lot created by hand with 12 units and then sold down to 0
        // stays, since its opening adjustment and its sales still refer to it.
        const qint64 historique =
            tx.scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM details_vente_lots WHERE lotId = ?) "
                                     "+ (SELECT COUNT(*) FROM pertes_stock WHERE lotId = ?) "
                                     "+ (SELECT COUNT(*) FROM mouvements_stock WHERE sourceType = "
                                     "'ajustement_lot' AND sourceId = ?)"),
                      {lotId, lotId, lotId})
                .value_or(0)
                .toLongLong();
        if (historique > 0) {
            throw LotException(QStringLiteral("Ce lot possède un historique et doit être conservé épuisé."));
        }
        // Exactly one row must go. Any other count throws before the deletion is queued for
        // synchronisation.
        if (tx.rawDelete(QStringLiteral("DELETE FROM lots WHERE id = ? AND ") + colonnesContexte,
                         avecContexte({lotId}, contexte)) != 1) {
            throw LotException(QStringLiteral("Lot introuvable."));
        }
        // The payload is empty because the sync id alone tells which lot to remove.
        m_outbox.enqueue(syncId, QStringLiteral("batch"), contexte.entrepriseId(), contexte.etablissementId(),
                         tx, SyncOperation::Delete, QVariantMap{});
    });
}

// ---- The lot side of a sale

QList<LotService::LotLu> LotService::chargerLotsFefoDansTransaction(DatabaseExecutor& transaction,
                                                                    qint64 produitId, qint64 entrepriseId,
                                                                    qint64 etablissementId) {
    // Loads a product's lots in the order in which they should be sold: dated lots before undated
    // ones, then earliest expiry, earliest entry and lowest id, the last settling any tie.
    // Exhausted and expired lots are returned too, because `allouerFefo` needs the expired ones to
    // explain a refusal.
    const QDateTime instant = maintenant();
    SqlRows lignes = transaction.rawQuery(
        QStringLiteral(
            "SELECT l.* FROM lots l WHERE l.produitId = ? AND l.entrepriseId = ? AND l.etablissementId = ? "
            "ORDER BY ") +
            sansDate + QStringLiteral(", l.datePeremption ASC, l.dateEntree ASC, l.id ASC"),
        {produitId, entrepriseId, etablissementId});
    // The statuses are refreshed from the rows just read: only a lot whose stored status is
    // out of date costs a write, where a refresh before the read would scan them twice.
    QString horodatage;
    QList<LotLu> lots;
    lots.reserve(lignes.size());
    for (SqlRow& ligne : lignes) {
        // Initialisers in braces run from left to right, so the record is built from the row
        // before the row is moved away. Swapping the two would read an emptied map.
        LotLu lu{Lot::fromMap(ligne), std::move(ligne)};
        const QString statut =
            statutRafraichi(lu.ligne.value(QStringLiteral("quantiteDisponible")), lu.lot, instant);
        const QVariant stocke = lu.ligne.value(QStringLiteral("statut"));
        // A NULL status is tested apart from the text comparison, so a row without one is written
        // even if its converted text happened to match.
        if (stocke.isNull() || stocke.toString() != statut) {
            if (horodatage.isEmpty()) {
                horodatage = DateIso::local(instant);
            }
            m_lots.fixerStatutDansTransaction(transaction, lu.ligne.value(QStringLiteral("id")).toLongLong(),
                                              entrepriseId, etablissementId, statut, horodatage);
            // The record and the raw row are both corrected, so a caller sees the stored state
            // whichever of the two it uses.
            lu.lot.statut = statut;
            lu.lot.dateModification = instant;
            lu.ligne.insert(QStringLiteral("statut"), statut);
            lu.ligne.insert(QStringLiteral("dateModification"), horodatage);
        }
        lots.append(std::move(lu));
    }
    return lots;
}

namespace {

// What `ValeurLigne` gives for a value read by position: the same defaults as `Lot::fromMap`.
double decimalDe(const QVariant& valeur) {
    // NULL and text that is not a number both give 0, so such a lot offers no units to a sale.
    if (valeur.isNull())
        return 0.0;
    bool ok = false;
    const double d = valeur.toDouble(&ok);
    return ok ? d : 0.0;
}

// The dates of one read, by their text: a product's lots mostly come from the same
// receipts and were made in the same moments, so the same few texts come back on every row
// and each is turned into a local date-time, which costs a time-zone lookup, once. Kept for
// one read only, so that a change of the machine's time zone is seen by the next one.
class DatesLues {
public:
    // The search is a plain scan because at most eight texts are kept; further texts are parsed
    // each time they occur. A text that cannot be read is remembered as an absent date, so it is
    // not parsed again either.
    std::optional<QDateTime> lire(const QVariant& valeur) {
        if (valeur.isNull())
            return std::nullopt;
        const QString texte = valeur.toString();
        if (texte.isEmpty())
            return std::nullopt;
        for (const auto& [connu, date] : m_dates)
            if (connu == texte)
                return date;
        std::optional<QDateTime> date = DateIso::lire(texte);
        if (m_dates.size() < 8)
            m_dates.emplace_back(texte, date);
        return date;
    }

private:
    std::vector<std::pair<QString, std::optional<QDateTime>>> m_dates;
};

} // namespace

namespace {

// The columns and the FEFO order of a sale's read of the lots, for one product or several.
const QString selectLotsPourVente =
    QStringLiteral("SELECT l.id, l.syncId, l.produitId, l.numeroLot, l.quantiteDisponible, l.dateEntree, "
                   "l.dateFabrication, l.datePeremption, l.prixAchat, l.fournisseurId, l.statut, "
                   "l.dateCreation, l.dateModification FROM lots l WHERE ");
// `sansDate` must stay defined above this line: strings at namespace level in one file are built
// in the order of their definition, and this one copies it. The order must also match that of
// `chargerLotsFefoDansTransaction`, or the two reads would propose different lots.
const QString ordreFefo = sansDate + QStringLiteral(", l.datePeremption ASC, l.dateEntree ASC, l.id ASC");

} // namespace

QList<LotService::LotLu> LotService::chargerLotsFefoPourVenteDansTransaction(DatabaseExecutor& transaction,
                                                                             qint64 produitId,
                                                                             qint64 entrepriseId,
                                                                             qint64 etablissementId) {
    static const QString select =
        selectLotsPourVente +
        QStringLiteral("l.produitId = ? AND l.entrepriseId = ? AND l.etablissementId = ? ORDER BY ") +
        ordreFefo;
    return lireLotsPourVente(transaction, select, {produitId, entrepriseId, etablissementId}, entrepriseId,
                             etablissementId);
}

QHash<qint64, QList<LotService::LotLu>>
LotService::chargerLotsFefoPourVenteDansTransaction(DatabaseExecutor& transaction,
                                                    const QList<qint64>& produitIds, qint64 entrepriseId,
                                                    qint64 etablissementId) {
    // Gives each requested product an entry, empty when it has no lots, so that a caller can tell
    // "no lots" from "not loaded". An empty request returns at once, without a statement.
    QHash<qint64, QList<LotLu>> parProduit;
    if (produitIds.isEmpty())
        return parProduit;
    parProduit.reserve(produitIds.size());
    for (qint64 id : produitIds)
        parProduit.insert(id, {});
    // One statement for every product: the ids travel as one JSON array, bound as a value.
    static const QString select =
        selectLotsPourVente +
        QStringLiteral("l.produitId IN (SELECT value FROM json_each(?)) AND l.entrepriseId = ? AND "
                       "l.etablissementId = ? ORDER BY l.produitId, ") +
        ordreFefo;
    // The ids 3, 7 and 12 become the text `[3,7,12]`, which `json_each` turns back into rows. The
    // statement therefore keeps three placeholders however many products are asked for, and an id
    // given twice does not return its lots twice.
    QString ids = QStringLiteral("[");
    ids.reserve(produitIds.size() * 8 + 2);
    for (qsizetype i = 0; i < produitIds.size(); ++i) {
        if (i > 0)
            ids += QLatin1Char(',');
        ids += QString::number(produitIds[i]);
    }
    ids += QLatin1Char(']');
    // The statement sorts by product and then by the order of sale, so appending the lots as they
    // come keeps each product's list ready for `allouerFefo`.
    for (LotLu& lu : lireLotsPourVente(transaction, select, {ids, entrepriseId, etablissementId},
                                       entrepriseId, etablissementId))
        parProduit[lu.lot.produitId].append(std::move(lu));
    return parProduit;
}

// Reads lots by column position and then refreshes their statuses in a second pass. The numbers
// passed to `r.value` follow the column list of `selectLotsPourVente`: 0 is the id, 1 the sync id,
// 2 the product, and so on up to 12, the modification date. A column added or moved there must be
// followed here. `select` must start with that list, whatever its conditions.
QList<LotService::LotLu> LotService::lireLotsPourVente(DatabaseExecutor& transaction, const QString& select,
                                                       const QVariantList& arguments, qint64 entrepriseId,
                                                       qint64 etablissementId) {
    static const QString cleSyncId = QStringLiteral("syncId");
    static const QString cleDateEntree = QStringLiteral("dateEntree");
    static const QString cleDateFabrication = QStringLiteral("dateFabrication");
    static const QString cleDatePeremption = QStringLiteral("datePeremption");
    static const QString clePrixAchat = QStringLiteral("prixAchat");
    const QDateTime instant = maintenant();
    // Built once per read: a local date-time costs a time-zone lookup.
    const QDateTime defaut = Lot::dateParDefaut();
    DatesLues dates;
    QList<LotLu> lots;
    // These two lists run parallel to `lots`, one entry per lot at the same index. The record has
    // already replaced a NULL status by "active" and an unreadable quantity by 0, while the
    // refresh has to judge the values as they are stored.
    QList<QVariant> statutsStockes;
    QList<QVariant> quantitesStockees;
    transaction.rawQueryEach(select, arguments, [&](const SqlRowView& r) {
        LotLu lu;
        Lot& lot = lu.lot;
        lot.id = ValeurLigne::entierDe(r.value(0));
        const auto produit = ValeurLigne::entierDe(r.value(2));
        // A lot without a product stops the whole read with an argument error, the rule that
        // `Lot::fromMap` also applies.
        if (!produit)
            throw ArgumentError(QStringLiteral("Valeur entière manquante : produitId"));
        lot.produitId = *produit;
        lot.numeroLot = ValeurLigne::texteDe(r.value(3));
        const QVariant quantite = r.value(4);
        lot.quantiteDisponible = decimalDe(quantite);
        const QVariant entree = r.value(5);
        const QVariant fabrication = r.value(6);
        const QVariant peremption = r.value(7);
        const QVariant prix = r.value(8);
        lot.dateEntree = dates.lire(entree).value_or(defaut);
        lot.dateFabrication = dates.lire(fabrication);
        lot.datePeremption = dates.lire(peremption);
        lot.prixAchat = decimalDe(prix);
        lot.fournisseurId = ValeurLigne::entierDe(r.value(9));
        const QVariant statut = r.value(10);
        lot.statut = ValeurLigne::texteDe(statut, StatutsLot::actif());
        lot.dateCreation = dates.lire(r.value(11)).value_or(defaut);
        lot.dateModification = dates.lire(r.value(12)).value_or(defaut);
        // In key order, each at the end: no search for where it goes.
        lu.ligne.insert(lu.ligne.cend(), cleDateEntree, entree);
        lu.ligne.insert(lu.ligne.cend(), cleDateFabrication, fabrication);
        lu.ligne.insert(lu.ligne.cend(), cleDatePeremption, peremption);
        lu.ligne.insert(lu.ligne.cend(), clePrixAchat, prix);
        // Inserted last although it is column 1, because the map is sorted by key and "syncId"
        // comes after the other four.
        lu.ligne.insert(lu.ligne.cend(), cleSyncId, r.value(1));
        lots.append(std::move(lu));
        statutsStockes.append(statut);
        quantitesStockees.append(quantite);
    });
    // The statuses are refreshed as `chargerLotsFefoDansTransaction` does, once the read is
    // over: a write under an open read of the same table would be seen by it.
    QString horodatage;
    for (qsizetype i = 0; i < lots.size(); ++i) {
        LotLu& lu = lots[i];
        const QString statut = statutRafraichi(quantitesStockees[i], lu.lot, instant);
        const QVariant& stocke = statutsStockes[i];
        if (stocke.isNull() || stocke.toString() != statut) {
            if (horodatage.isEmpty())
                horodatage = DateIso::local(instant);
            m_lots.fixerStatutDansTransaction(transaction, lu.lot.id.value_or(0), entrepriseId,
                                              etablissementId, statut, horodatage);
            // Only the record is corrected here: the raw row of this read holds neither the status
            // nor the modification date.
            lu.lot.statut = statut;
            lu.lot.dateModification = instant;
        }
    }
    return lots;
}

// Accepts a bare connection as well as a transaction. With a connection, the read and the status
// writes get a transaction of their own, which has ended by the time the lots are returned.
QList<LotService::LotLu> LotService::chargerLotsFefo(DatabaseExecutor& executor, qint64 produitId) {
    return dansTransaction(executor, [&](DatabaseExecutor& tx) {
        const auto [entrepriseId, etablissementId] = m_contextService.exigerIdsAvecExecutor(tx);
        return chargerLotsFefoDansTransaction(tx, produitId, entrepriseId, etablissementId);
    });
}

// Proposes an allocation without reserving anything: the lots keep their units until
// `consommerAllocationsDansTransaction` takes them, and that method checks them again. The
// quantity is tested first so that a wrong one costs no read.
QList<AllocationLotFefo> LotService::preparerAllocationFefoDansTransaction(DatabaseExecutor& executor,
                                                                           qint64 produitId,
                                                                           const QString& produitNom,
                                                                           double quantite) {
    if (!(quantite > 0)) {
        throw LotException(QStringLiteral("La quantité à consommer doit être positive."));
    }
    return allouerFefo(chargerLotsFefo(executor, produitId), produitNom, quantite);
}

// Shares a quantity among lots already loaded, in the order given and without touching the
// database. For 5 units over active lots of 2, 1.5 and 4, it takes 2, 1.5 and 1.5, leaving 2.5 in
// the last. The list must come sorted for sale and with fresh statuses, as the loading methods
// return it, since neither is checked here. The result covers the whole quantity or the method
// throws.
QList<AllocationLotFefo> LotService::allouerFefo(const QList<LotLu>& lots, const QString& produitNom,
                                                 double quantite) {
    if (!(quantite > 0)) {
        throw LotException(QStringLiteral("La quantité à consommer doit être positive."));
    }
    // The lots are looked at in place: only those that end in an allocation are copied.
    QVarLengthArray<const Lot*, 8> candidats;
    // `candidats` holds the lots that still have units, whatever their status, and `valides` the
    // active ones among them. The first list serves only to choose the message of a refusal. Both
    // point into `lots`, so nothing may change that list while they are in use.
    QVarLengthArray<const Lot*, 8> valides;
    double disponible = 0.0;
    for (const LotLu& lu : lots) {
        const Lot& lot = lu.lot;
        if (lot.quantiteDisponible > tolerance) {
            candidats.append(&lot);
            if (lot.statut == StatutsLot::actif()) {
                valides.append(&lot);
                disponible += lot.quantiteDisponible;
            }
        }
    }
    // The tolerance lets a sum of decimals that falls short by a rounding error still satisfy the
    // request.
    if (quantite <= disponible + tolerance) {
        QList<AllocationLotFefo> allocations;
        double reste = quantite;
        for (const Lot* lot : valides) {
            if (!(reste > tolerance)) {
                break;
            }
            // Lots are emptied one after the other; the last one used gives just what is missing.
            const double prise = reste <= lot->quantiteDisponible ? reste : lot->quantiteDisponible;
            if (prise > 0) {
                allocations.append(AllocationLotFefo{*lot, prise});
                reste -= prise;
            }
        }
        // A last check on the result, so that a partial allocation cannot leave this method.
        if (reste > tolerance) {
            throw LotException(QStringLiteral("La préparation des lots est incomplète."));
        }
        return allocations;
    }
    // The active lots do not hold enough, and what follows picks the reason. The emptiness test is
    // needed because `all_of` is true for an empty range: without it, a product with no units at
    // all would be reported as having only expired lots.
    const bool tousExpires =
        !candidats.isEmpty() && std::all_of(candidats.cbegin(), candidats.cend(),
                                            [](const Lot* l) { return l->statut == StatutsLot::expire(); });
    if (tousExpires) {
        throw LotException(QStringLiteral("Impossible de vendre ") + produitNom +
                           QStringLiteral(" : tous les lots disponibles sont expirés."));
    }
    // Some lots are active but hold too little, so the message gives both figures. The last
    // message is left for a product with no active lot that is not simply a case of expiry.
    if (!valides.isEmpty()) {
        throw LotException(QStringLiteral("Stock disponible par lots insuffisant pour le produit ") +
                           produitNom + QStringLiteral(". Disponible : ") + texteQuantiteLot(disponible) +
                           QStringLiteral(". Demandé : ") + texteQuantiteLot(quantite) + QStringLiteral("."));
    }
    throw LotException(QStringLiteral("Impossible de vendre ") + produitNom +
                       QStringLiteral(" : aucun lot valide disponible."));
}

void LotService::consommerAllocationsDansTransaction(DatabaseExecutor& transaction,
                                                     const QList<LotConsomme>& allocations,
                                                     qint64 venteDetailId, double quantiteLigne) {
    // Passing no loaded lots makes the other overload read each lot from the database.
    const auto [entrepriseId, etablissementId] = m_contextService.exigerIdsAvecExecutor(transaction);
    consommerAllocationsDansTransaction(transaction, allocations, venteDetailId, quantiteLigne, entrepriseId,
                                        etablissementId, nullptr);
}

// Takes the units of one sale line out of its lots and records which lot gave what. Each
// allocation is checked against its lot, written, then noted in `details_vente_lots`; the total is
// compared with the line at the end. When `lotsLus` is given, lots found in it are not read again
// and are updated in place, so the same list can serve the following lines of the sale. A throw
// can come after some lots are written, so the caller must let it roll the transaction back.
void LotService::consommerAllocationsDansTransaction(DatabaseExecutor& transaction,
                                                     const QList<LotConsomme>& allocations,
                                                     qint64 venteDetailId, double quantiteLigne,
                                                     qint64 entrepriseId, qint64 etablissementId,
                                                     QList<LotLu>* lotsLus) {
    const QVariantList contexte{entrepriseId, etablissementId};
    const QDateTime instant = maintenant();
    const QString horodatage = DateIso::local(instant);
    double somme = 0.0;
    for (const LotConsomme& allocation : allocations) {
        if (!(allocation.quantite > 0)) {
            throw LotException(QStringLiteral("Une quantité de lot est invalide."));
        }
        LotLu* connu = nullptr;
        // A lot that is not in the list is no error: it is read by its id just below.
        if (lotsLus) {
            for (LotLu& lu : *lotsLus) {
                if (lu.lot.id == allocation.lotId) {
                    connu = &lu;
                    break;
                }
            }
        }
        // The known lot is read in place; its number and expiry, used below, do not change.
        Lot relu;
        if (!connu) {
            const auto ligne = transaction.firstRow(QStringLiteral("SELECT * FROM lots WHERE id = ? AND ") +
                                                        colonnesContexte,
                                                    QVariantList{allocation.lotId} + contexte);
            if (!ligne) {
                throw LotException(QStringLiteral("Un lot sélectionné n’existe plus."));
            }
            relu = Lot::fromMap(*ligne);
        }
        const Lot& lot = connu ? connu->lot : relu;
        // The status is worked out again from the expiry and the quantity, because the stored one
        // may be out of date. A lot that has expired since it was allocated is refused here.
        if (StatutsLot::calculer(lot.datePeremption, lot.quantiteDisponible, instant) !=
            StatutsLot::actif()) {
            throw LotException(QStringLiteral("Le lot ") + lot.numeroLot +
                               QStringLiteral(" n’est plus disponible."));
        }
        // Because a known lot is updated after each write, two allocations of the same lot add up.
        // With 5 units and two allocations of 3, the second finds 2 left, gets -1 and is refused.
        if (lot.quantiteDisponible - allocation.quantite < -tolerance) {
            throw LotException(QStringLiteral("Le lot ") + lot.numeroLot +
                               QStringLiteral(" serait négatif."));
        }
        // The statement takes the units from the stored quantity and only while they are
        // there: a lot read earlier in the sale is never written from a figure that no
        // longer holds.
        ChangementLot changement;
        changement.lotId = allocation.lotId;
        changement.quantiteLue = lot.quantiteDisponible;
        changement.datePeremption = lot.datePeremption;
        changement.variationX2 = -demiUnites(allocation.quantite);
        changement.garde = GardeLot::Suffisant;
        // The sale refused a half of a product counted in whole units when it read the line.
        changement.demiUnitesAdmises = true;
        changement.instant = instant;
        changement.horodatage = horodatage;
        const auto ecrit =
            m_lots.appliquerDansTransaction(transaction, entrepriseId, etablissementId, changement);
        // The lot in hand had enough units but the stored row no longer does, or is gone, so the
        // guard wrote nothing and the sale must stop.
        if (!ecrit) {
            throw LotException(QStringLiteral("Impossible de mettre à jour le lot ") + lot.numeroLot +
                               QStringLiteral("."));
        }
        // The remaining quantity and the status come from the write itself, not from a subtraction
        // made here, so the record in memory matches the row.
        const double reste = ecrit->quantite;
        const QString& statut = ecrit->statut;
        if (connu) {
            // Without this update, the next line of the sale would be offered units that this one
            // has just taken.
            connu->lot.quantiteDisponible = reste;
            connu->lot.statut = statut;
            connu->lot.dateModification = instant;
            // The row keeps in step the columns it was read with: the sale's read holds only
            // the texts its event copies, and gains nothing from columns it never had.
            static const QString cleQuantite = QStringLiteral("quantiteDisponible");
            static const QString cleQuantiteX2 = QStringLiteral("quantiteDisponibleX2");
            static const QString cleStatut = QStringLiteral("statut");
            static const QString cleModification = QStringLiteral("dateModification");
            const auto garder = [&ligne = connu->ligne](const QString& cle, const QVariant& valeur) {
                if (const auto it = ligne.find(cle); it != ligne.end())
                    it.value() = valeur;
            };
            garder(cleQuantite, reste);
            garder(cleQuantiteX2, ecrit->apresX2);
            garder(cleStatut, statut);
            garder(cleModification, horodatage);
        }
        static const QString allouer = QStringLiteral(
            "INSERT INTO details_vente_lots (venteDetailId, lotId, quantite, quantiteX2, numeroLot, "
            "datePeremption, dateCreation) VALUES (?, ?, ?, ?, ?, ?, ?)");
        // The number and the expiry are copied into the allocation, so the sale keeps them as they
        // stood even if the lot is changed later. The quantity is stored both as a decimal and in
        // half units, and `deplacerLotsVente` prefers the second.
        transaction.rawInsert(allouer, {venteDetailId, allocation.lotId, allocation.quantite,
                                        demiUnites(allocation.quantite), lot.numeroLot.trimmed(),
                                        ValeurLigne::ouNull(lot.datePeremption), horodatage});
        somme += allocation.quantite;
    }
    // Allocations of 2, 1.5 and 1.5 match a line of 5. Allocations of 2 and 1.5 alone would be
    // refused here, after their writes, which the rollback then has to undo.
    if (std::abs(somme - quantiteLigne) > tolerance) {
        throw LotException(QStringLiteral("La consommation des lots est incomplète."));
    }
}

// Gives back to the lots what the sale took. The sale's allocation rows are left in place, which
// is what allows `reprendreLotsDansTransaction` to take the same units again.
void LotService::restaurerLotsDansTransaction(DatabaseExecutor& transaction, qint64 venteId) {
    deplacerLotsVente(transaction, venteId, 1);
}

// The reverse of a restoration: it fails if a lot no longer holds what it had been given back.
void LotService::reprendreLotsDansTransaction(DatabaseExecutor& transaction, qint64 venteId) {
    deplacerLotsVente(transaction, venteId, -1);
}

// Adds to or takes from each lot the total that a sale consumed of it. `sens` must be 1 or -1,
// because it multiplies the quantity. A lot used by two lines for 1.5 and 2 units gives 3 + 4 = 7
// half units, written as one change of +7 or -7. The first lot that cannot be changed stops the
// whole operation.
void LotService::deplacerLotsVente(DatabaseExecutor& transaction, qint64 venteId, int sens) {
    const EnterpriseContext contexte = m_contextService.exigerAvecExecutor(transaction);
    const QDateTime instant = maintenant();
    const QString horodatage = DateIso::local(instant);
    // An allocation row without a count in half units falls back on its decimal quantity, doubled
    // and rounded, so 2.5 counts as 5. The joins reach the lots through the sale, which confines
    // the result to the current enterprise and establishment. A sale with no allocations gives no
    // rows, and nothing is moved.
    const SqlRows lignes = transaction.rawQuery(
        QStringLiteral(
            "SELECT dvl.lotId AS lotId, "
            "SUM(COALESCE(dvl.quantiteX2, CAST(ROUND(dvl.quantite * 2) AS INTEGER))) AS demiUnites "
            "FROM details_vente_lots dvl "
            "JOIN details_ventes dv ON dv.id = dvl.venteDetailId "
            "JOIN ventes_groupes vg ON vg.id = dv.venteId "
            "WHERE vg.id = ? AND vg.entrepriseId = ? AND vg.etablissementId = ? "
            "GROUP BY dvl.lotId ORDER BY dvl.lotId"),
        avecContexte({venteId}, contexte));
    for (const SqlRow& ligne : lignes) {
        const auto lotId = ValeurLigne::entierOptionnel(ligne, QStringLiteral("lotId"));
        const qint64 renduX2 = ligne.value(QStringLiteral("demiUnites")).toLongLong();
        // A missing lot id or a total below one half unit cannot be applied. It is refused, not
        // skipped, so that the sale is not reversed in part.
        if (!lotId || *lotId < 1 || renduX2 < 1) {
            throw LotException(QStringLiteral("Une consommation de lot liée à cette vente est invalide."));
        }
        const auto lu =
            transaction.firstRow(QStringLiteral("SELECT * FROM lots WHERE id = ? AND ") + colonnesContexte,
                                 avecContexte({*lotId}, contexte));
        if (!lu) {
            throw LotException(QStringLiteral("Le lot n°") + QString::number(*lotId) +
                               QStringLiteral(" utilisé par cette vente est introuvable."));
        }
        // Unlike a consumption, this does not refuse a lot for having expired: the units go back
        // to where they were taken from. The expiry is still passed with the change.
        const Lot lot = Lot::fromMap(*lu);
        ChangementLot changement;
        changement.lotId = *lotId;
        changement.quantiteLue = lu->value(QStringLiteral("quantiteDisponible"));
        changement.datePeremption = lot.datePeremption;
        changement.variationX2 = sens * renduX2;
        // What the sale took, given back (or taken again) as it was taken; a lot that no
        // longer holds it is refused by the guard.
        changement.demiUnitesAdmises = true;
        changement.instant = instant;
        changement.horodatage = horodatage;
        if (!m_lots.appliquerDansTransaction(transaction, contexte.entrepriseId(), contexte.etablissementId(),
                                             changement)) {
            // The direction picks the message: giving back failed, or the lot no longer has enough
            // to be taken again.
            throw LotException((sens > 0 ? QStringLiteral("Impossible de restaurer le lot ")
                                         : QStringLiteral("Quantité insuffisante dans le lot ")) +
                               lot.numeroLot + QStringLiteral("."));
        }
    }
}

// ---- The reads of a sale's lots

std::optional<LotService::LotLu> LotService::lireLotDansTransaction(DatabaseExecutor& transaction,
                                                                    qint64 lotId, qint64 entrepriseId,
                                                                    qint64 etablissementId) {
    auto ligne =
        transaction.firstRow(QStringLiteral("SELECT * FROM lots WHERE id = ? AND ") + colonnesContexte,
                             {lotId, entrepriseId, etablissementId});
    // A lot of another establishment is reported as absent, like an unknown id.
    if (!ligne) {
        return std::nullopt;
    }
    // The record must be built before the row is moved into the result on the next line.
    Lot lot = Lot::fromMap(*ligne);
    return LotLu{std::move(lot), std::move(*ligne)};
}

QList<LotService::LotConsommeParLigne>
LotService::lotsConsommesParLigneDansTransaction(DatabaseExecutor& transaction, qint64 venteDetailId) {
    // Returns one entry per allocation of the line, in the order they were recorded, so a lot
    // allocated twice appears twice. The inner join leaves out an allocation whose lot row is
    // gone.
    QList<LotConsommeParLigne> lots;
    transaction.rawQueryEach(
        QStringLiteral("SELECT l.id, l.syncId FROM details_vente_lots d INNER JOIN lots l "
                       "ON l.id = d.lotId WHERE d.venteDetailId = ? ORDER BY d.id ASC"),
        {venteDetailId}, [&](const SqlRowView& ligne) {
            lots.append(LotConsommeParLigne{ligne.value(0).toLongLong(), ligne.value(1)});
        });
    return lots;
}

SqlRows LotService::lireConsommationsVente(DatabaseExecutor& executor, qint64 venteId, qint64 entrepriseId,
                                           qint64 etablissementId) {
    // Returns the raw allocation rows of a whole sale, grouped line by line in the order they were
    // recorded. The lots themselves are not joined, so an allocation is listed even if its lot is
    // gone. A sale of another enterprise or establishment gives an empty list.
    return executor.rawQuery(
        QStringLiteral(
            "SELECT dvl.* FROM details_vente_lots dvl INNER JOIN details_ventes d ON d.id = "
            "dvl.venteDetailId INNER JOIN ventes_groupes v ON v.id = d.venteId WHERE d.venteId = ? "
            "AND v.entrepriseId = ? AND v.etablissementId = ? ORDER BY dvl.venteDetailId ASC, "
            "dvl.id ASC"),
        {venteId, entrepriseId, etablissementId});
}

} // namespace zelvan
