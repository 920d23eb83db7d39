#include "inventory/validation_inventaire.h"

#include "core/aggregate_writer.h"
#include "core/audit_writer.h"
#include "core/commit_incertain.h"
#include "core/database_connection.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/operation_annulee_exception.h"
#include "core/outbox_writer.h"
#include "core/permission_refusee_exception.h"
#include "core/suivi_progression.h"
#include "core/texte_decimal.h"
#include "inventory/inventaire_exception.h"
#include "sync/sync_inventory_aggregate.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace zelvan {

namespace {

using Json = nlohmann::ordered_json;

constexpr double tolerance = 0.000001;

[[noreturn]] void refuser(const QString& message) {
    throw InventaireException(message);
}

bool egaux(double a, double b) {
    return std::fabs(a - b) <= tolerance;
}

qint64 demiUnites(double quantite) {
    return std::llround(quantite * 2.0);
}

double unites(qint64 x2) {
    return static_cast<double>(x2) / 2.0;
}

QString texte(const QVariant& v) {
    return v.isNull() ? QString() : v.toString().trimmed();
}

// A column's text for the aggregate, as reading it into a QString and back would give it:
// plain ASCII is taken as it is, anything else goes through the UTF-8 decoder, which
// replaces a broken sequence rather than failing the whole text.
std::string texteJson(const SqlRowView& ligne, int colonne) {
    const QByteArrayView octets = ligne.utf8(colonne);
    const bool ascii = std::all_of(octets.begin(), octets.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return std::string(octets.data(), static_cast<std::size_t>(octets.size()));
    return QString::fromUtf8(octets).toStdString();
}

} // namespace

ValidationInventaire::ValidationInventaire(InventaireService::Collaborateurs& collaborateurs, Demande demande)
    : m_c(collaborateurs), m_demande(std::move(demande)), m_stock(collaborateurs.mouvements) {}

void ValidationInventaire::executer() {
    try {
        // A commit that fails may still have reached the disk: the validation this attempt
        // made is looked up by its own instant, so that a closing stored is never reported as
        // failed (and then validated again over stock it already moved).
        CommitIncertain::executer(
            m_c.database,
            [&](DatabaseExecutor& txn) {
                verifierInventaire(txn);
                lireLignes(txn);
                const int total = static_cast<int>(m_lignes.size());
                for (int i = 0; i < total; ++i) {
                    if (m_demande.suivi && m_demande.suivi->annule())
                        throw OperationAnnuleeException();
                    traiterLigne(txn, m_lignes[i]);
                    if (m_demande.suivi)
                        m_demande.suivi->etape(i + 1, total);
                }
                changerStatut(txn);
                ecrireAgregat(txn);
                journaliser(txn);
            },
            [&](DatabaseExecutor& lecture) {
                return !m_horodatage.isEmpty() &&
                       lecture
                           .scalar(QStringLiteral("SELECT 1 FROM inventaires WHERE id = ? AND statut = "
                                                  "'valide' AND dateCloture = ? AND entrepriseId = ? AND "
                                                  "etablissementId = ?"),
                                   {m_demande.inventaireId, m_horodatage, m_entrepriseId, m_etablissementId})
                           .has_value();
            });
    } catch (const InventaireException&) {
        throw;
    } catch (const IssueInconnueException&) {
        // Nobody can tell yet whether the closing is stored: its own sentence, not a failure.
        throw;
    } catch (const OperationAnnuleeException&) {
        throw;
    } catch (const PermissionRefuseeException&) {
        throw;
    } catch (const ZelvanException& e) {
        throw InventaireException(QStringLiteral("Échec de la transaction de validation : ") + e.message());
    } catch (const std::exception& e) {
        throw InventaireException(QStringLiteral("Échec de la transaction de validation : ") +
                                  QString::fromUtf8(e.what()));
    }
}

// Check: the draft of the active pair, and the one instant of the whole validation.
void ValidationInventaire::verifierInventaire(DatabaseExecutor& txn) {
    std::tie(m_entrepriseId, m_etablissementId) = m_c.contexte.exigerIdsAvecExecutor(txn);
    const auto inventaire = txn.firstRow(
        QStringLiteral(
            "SELECT reference, dateInventaire, statut, observation, utilisateur, dateCreation, "
            "aggregateSyncId FROM inventaires WHERE id = ? AND entrepriseId = ? AND etablissementId = ? "
            "LIMIT 1"),
        {m_demande.inventaireId, m_entrepriseId, m_etablissementId});
    if (!inventaire)
        refuser(QStringLiteral("L’inventaire est introuvable."));
    if (inventaire->value(QStringLiteral("statut")).toString() != Inventaire::statutBrouillon())
        refuser(QStringLiteral("Cet inventaire est déjà validé ou n’est plus modifiable."));
    m_reference = inventaire->value(QStringLiteral("reference")).toString();
    m_dateCreation = inventaire->value(QStringLiteral("dateCreation")).toString();
    m_dateInventaire = DateIso::lire(inventaire->value(QStringLiteral("dateInventaire")).toString());
    m_observationInventaire = inventaire->value(QStringLiteral("observation"));
    m_aggregateSyncId = inventaire->value(QStringLiteral("aggregateSyncId"));
    // The validating user signs the inventory; one received without a sign-in keeps its own.
    m_utilisateurInventaire = m_demande.utilisateur ? QVariant(*m_demande.utilisateur)
                                                    : inventaire->value(QStringLiteral("utilisateur"));
    // The movements carry the stock before and after as they are now, so they are dated now
    // too, with the closing, and the journal stays in the order of its figures.
    const qint64 micros = m_c.horloge.maintenantMicros();
    m_instant = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    m_horodatage = Horloge::texteLocal(micros);
}

// Lines: every line of the draft, in the order of their ids.
void ValidationInventaire::lireLignes(DatabaseExecutor& txn) {
    // With each line, whether its product follows lots: their lots are read below, all at once.
    QSet<qint64> suivisParLots;
    txn.rawQueryEach(
        QStringLiteral(
            "SELECT d.id, d.produitId, d.produitNom, d.stockTheorique, d.stockTheoriqueX2, "
            "d.stockPhysique, d.stockPhysiqueX2, d.ecart, d.observation, p.suiviLots FROM "
            "details_inventaire d LEFT JOIN produits p ON p.id = d.produitId AND p.entrepriseId = ? "
            "AND p.etablissementId = ? WHERE d.inventaireId = ? ORDER BY d.id ASC"),
        {m_entrepriseId, m_etablissementId, m_demande.inventaireId}, [&](const SqlRowView& l) {
            Ligne ligne;
            ligne.id = l.integer(0);
            ligne.produitId = l.integer(1);
            ligne.nom = l.text(2);
            ligne.theorique = l.real(3);
            ligne.figeX2 = l.isNull(4) ? demiUnites(ligne.theorique) : l.integer(4);
            ligne.compteeAvant = !l.isNull(5);
            if (ligne.compteeAvant) {
                ligne.compte = l.real(5);
                ligne.compteX2 = l.isNull(6) ? demiUnites(ligne.compte) : l.integer(6);
            }
            if (!l.isNull(7))
                ligne.ecartLu = l.real(7);
            ligne.observation = l.isNull(8) ? QString() : l.text(8).trimmed();
            if (!l.isNull(9) && l.integer(9) == 1)
                suivisParLots.insert(ligne.produitId);
            m_lignes << ligne;
        });
    if (m_lignes.isEmpty())
        refuser(QStringLiteral("Aucune ligne à valider."));
    // The lot lines received with the count, read once for the whole inventory: the table
    // has no index on the line, and a read per line would scan every inventory's rows.
    for (SqlRow& ll : txn.rawQuery(
             QStringLiteral("SELECT detailInventaireId, lotId, quantiteTheorique, quantitePhysique, "
                            "quantitePhysiqueX2, ecart FROM details_inventaire_lots WHERE inventaireId = ? "
                            "ORDER BY detailInventaireId, id"),
             {m_demande.inventaireId}))
        m_lignesLotsRecues[ll.value(QStringLiteral("detailInventaireId")).toLongLong()] << std::move(ll);
    // The lots the validation may spread a count over, in one statement rather than one per
    // product: the lines that came with their lot lines check those instead.
    QList<qint64> aRepartir;
    aRepartir.reserve(suivisParLots.size());
    for (const Ligne& ligne : std::as_const(m_lignes)) {
        if (!m_lignesLotsRecues.contains(ligne.id) && suivisParLots.contains(ligne.produitId))
            aRepartir << ligne.produitId;
    }
    m_lotsARepartir =
        m_c.lots.chargerLotsFefoPourVenteDansTransaction(txn, aRepartir, m_entrepriseId, m_etablissementId);
}

void ValidationInventaire::traiterLigne(DatabaseExecutor& txn, Ligne& ligne) {
    if (!ligne.compteeAvant)
        appliquerStrategie(txn, ligne);
    controlerComptage(ligne);
    const ProduitLu produit = lireProduit(txn, ligne);
    if (produit.actuelX2 != ligne.figeX2) {
        refuser(
            QStringLiteral("La référence de stock de %1 est obsolète. Stock attendu : %2, stock actuel : %3.")
                .arg(ligne.nom, texteDecimal(ligne.theorique), texteDecimal(produit.stock.stock.toDouble())));
    }
    if (produit.suiviLots) {
        const SqlRows lignesLots = m_lignesLotsRecues.value(ligne.id);
        if (lignesLots.isEmpty())
            repartirSurLots(txn, ligne);
        else
            appliquerLignesLots(txn, ligne, lignesLots);
    }
    if (ligne.compteX2 != produit.actuelX2)
        ecrireStock(txn, ligne, produit);
}

// Strategy: a line nobody counted is refused, kept at its frozen stock or counted at 0.
void ValidationInventaire::appliquerStrategie(DatabaseExecutor& txn, Ligne& ligne) {
    switch (m_demande.strategie) {
    case StrategieProduitsNonComptes::bloquer:
        refuser(QStringLiteral("Le produit %1 n’a pas été compté.").arg(ligne.nom));
    case StrategieProduitsNonComptes::conserverStockTheorique:
        ligne.compte = ligne.theorique;
        break;
    case StrategieProduitsNonComptes::considererZero:
        ligne.compte = 0;
        break;
    }
    ligne.compteX2 = demiUnites(ligne.compte);
    txn.rawUpdate(
        QStringLiteral("UPDATE details_inventaire SET stockPhysique = ?, ecart = ?, stockPhysiqueX2 = ?, "
                       "ecartX2 = ?, dateModification = ? WHERE id = ? AND inventaireId = ?"),
        {ligne.compte, ligne.compte - ligne.theorique, ligne.compteX2, ligne.compteX2 - ligne.figeX2,
         m_horodatage, ligne.id, m_demande.inventaireId});
}

void ValidationInventaire::controlerComptage(const Ligne& ligne) const {
    if (!std::isfinite(ligne.compte) || ligne.compte < 0)
        refuser(QStringLiteral("La ligne %1 n’est pas correctement comptée.").arg(ligne.nom));
    if (ligne.compteeAvant && (!ligne.ecartLu || !egaux(*ligne.ecartLu, ligne.compte - ligne.theorique)))
        refuser(QStringLiteral("L’écart de %1 est incohérent.").arg(ligne.nom));
}

ValidationInventaire::ProduitLu ValidationInventaire::lireProduit(DatabaseExecutor& txn, const Ligne& ligne) {
    std::optional<ProduitLu> lu;
    txn.rawQueryEach(QStringLiteral("SELECT stock, stockX2, suiviLots FROM produits WHERE id = ? AND "
                                    "entrepriseId = ? AND etablissementId = ? LIMIT 1"),
                     {ligne.produitId, m_entrepriseId, m_etablissementId}, [&](const SqlRowView& l) {
                         ProduitLu p;
                         p.stock = {l.value(0), l.value(1)};
                         p.actuelX2 = p.stock.x2();
                         p.suiviLots = !l.isNull(2) && l.integer(2) == 1;
                         lu = p;
                     });
    if (!lu)
        refuser(QStringLiteral("Le produit %1 est introuvable.").arg(ligne.nom));
    return *lu;
}

// Lots, when the count came with its spread over the lots (a received inventory): each lot
// must still hold what was counted against, and the lots must add up to the count.
void ValidationInventaire::appliquerLignesLots(DatabaseExecutor& txn, const Ligne& ligne,
                                               const SqlRows& lignesLots) {
    double total = txn.scalar(QStringLiteral("SELECT COALESCE(SUM(quantiteDisponible), 0) FROM lots WHERE "
                                             "produitId = ? AND entrepriseId = ? AND etablissementId = ?"),
                              {ligne.produitId, m_entrepriseId, m_etablissementId})
                       .value_or(0)
                       .toDouble();
    struct LotLuIci {
        QVariant quantite;
        std::optional<QDateTime> peremption;
    };
    QList<LotLuIci> lus;
    for (const SqlRow& ll : lignesLots) {
        const auto lot = txn.firstRow(
            QStringLiteral("SELECT quantiteDisponible, datePeremption FROM lots WHERE "
                           "id = ? AND produitId = ? AND entrepriseId = ? AND "
                           "etablissementId = ? LIMIT 1"),
            {ll.value(QStringLiteral("lotId")), ligne.produitId, m_entrepriseId, m_etablissementId});
        if (!lot || !egaux(lot->value(QStringLiteral("quantiteDisponible")).toDouble(),
                           ll.value(QStringLiteral("quantiteTheorique")).toDouble()))
            refuser(QStringLiteral("La référence du lot de %1 est obsolète.").arg(ligne.nom));
        total += ll.value(QStringLiteral("ecart")).toDouble();
        lus << LotLuIci{lot->value(QStringLiteral("quantiteDisponible")),
                        DateIso::lire(texte(lot->value(QStringLiteral("datePeremption"))))};
    }
    if (!egaux(ligne.compte, total)) {
        refuser(QStringLiteral(
                    "Répartissez l’écart d’inventaire de %1 entre ses lots avant de valider. Total des "
                    "lots après comptage : %2. Stock physique : %3.")
                    .arg(ligne.nom, texteNombre(total), texteDecimal(ligne.compte)));
    }
    for (int i = 0; i < lignesLots.size(); ++i) {
        const SqlRow& ll = lignesLots[i];
        const QVariant physiqueX2 = ll.value(QStringLiteral("quantitePhysiqueX2"));
        const qint64 cibleX2 = physiqueX2.isNull()
                                   ? demiUnites(ll.value(QStringLiteral("quantitePhysique")).toDouble())
                                   : physiqueX2.toLongLong();
        ecrireLot(txn, ligne, ll.value(QStringLiteral("lotId")).toLongLong(), lus[i].quantite,
                  lus[i].peremption, cibleX2 - demiUnites(lus[i].quantite.toDouble()));
    }
}

// Lots, when the count came alone: the difference is spread and recorded as the lot lines
// of the count, so that the lots add up to it here and on every device that applies it. A
// shortfall leaves the lots in the order they are sold from; a surplus goes to the lot that
// keeps longest (the newest one when none expires).
void ValidationInventaire::repartirSurLots(DatabaseExecutor& txn, const Ligne& ligne) {
    // Read column by column: the spread needs the record and the lot's sync id, not a map of
    // every column of each lot.
    // The lots read with the lines, once: a second line of the same product reads them again,
    // as the first one may have changed them.
    const auto lu = m_lotsARepartir.find(ligne.produitId);
    const bool dejaLus = lu != m_lotsARepartir.end();
    const QList<LotService::LotLu> lots =
        dejaLus ? std::move(*lu)
                : m_c.lots.chargerLotsFefoPourVenteDansTransaction(txn, ligne.produitId, m_entrepriseId,
                                                                   m_etablissementId);
    if (dejaLus)
        m_lotsARepartir.erase(lu);
    QList<qint64> avant;
    qint64 totalX2 = 0;
    for (const auto& lu : lots) {
        avant << demiUnites(lu.lot.quantiteDisponible);
        totalX2 += avant.last();
    }
    if (totalX2 == ligne.compteX2)
        return;
    if (lots.isEmpty()) {
        refuser(
            QStringLiteral("%1 est suivi par lots mais n’a aucun lot : enregistrez un lot avant de valider.")
                .arg(ligne.nom));
    }
    QList<qint64> apres = avant;
    if (ligne.compteX2 < totalX2) {
        qint64 reste = totalX2 - ligne.compteX2;
        for (int i = 0; i < apres.size() && reste > 0; ++i) {
            const qint64 prise = std::min(reste, apres[i]);
            apres[i] -= prise;
            reste -= prise;
        }
    } else {
        int cible = 0;
        for (int i = 1; i < lots.size(); ++i) {
            const Lot& candidat = lots[i].lot;
            const Lot& retenu = lots[cible].lot;
            const bool plusTard =
                candidat.datePeremption
                    ? (!retenu.datePeremption || *candidat.datePeremption > *retenu.datePeremption)
                    : (!retenu.datePeremption && std::pair(candidat.dateEntree, candidat.id.value_or(0)) >
                                                     std::pair(retenu.dateEntree, retenu.id.value_or(0)));
            if (plusTard)
                cible = i;
        }
        apres[cible] += ligne.compteX2 - totalX2;
    }
    for (int i = 0; i < lots.size(); ++i) {
        const LotService::LotLu& lu = lots[i];
        const qint64 lotId = lu.lot.id.value_or(0);
        if (apres[i] != avant[i])
            ecrireLot(txn, ligne, lotId, lu.lot.quantiteDisponible, lu.lot.datePeremption,
                      apres[i] - avant[i]);
        const QString lotSyncId = m_c.outbox.syncIdAuPremierEnvoi(txn, RangeeSyncId::Lot, lotId,
                                                                  lu.ligne.value(QStringLiteral("syncId")),
                                                                  m_entrepriseId, m_etablissementId);
        txn.rawInsert(
            QStringLiteral(
                "INSERT INTO details_inventaire_lots (inventaireId, detailInventaireId, lineSyncId, lotId, "
                "lotSyncId, quantiteTheorique, quantitePhysique, ecart, dateCreation, quantiteTheoriqueX2, "
                "quantitePhysiqueX2, ecartX2) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {m_demande.inventaireId, ligne.id, m_c.outbox.nouveauSyncId(QStringLiteral("inventory-lot-line")),
             lotId, lotSyncId, unites(avant[i]), unites(apres[i]), unites(apres[i] - avant[i]), m_horodatage,
             avant[i], apres[i], apres[i] - avant[i]});
    }
}

void ValidationInventaire::ecrireLot(DatabaseExecutor& txn, const Ligne& ligne, qint64 lotId,
                                     const QVariant& quantiteLue, const std::optional<QDateTime>& peremption,
                                     qint64 variationX2) {
    ChangementLot changement;
    changement.lotId = lotId;
    changement.produitId = ligne.produitId;
    changement.quantiteLue = quantiteLue;
    changement.datePeremption = peremption;
    changement.variationX2 = variationX2;
    changement.garde = GardeLot::InchangeDepuisLecture;
    // A count may land on a half whatever the product's sale unit: it says what is there.
    changement.demiUnitesAdmises = true;
    changement.instant = m_instant;
    changement.horodatage = m_horodatage;
    if (!m_lots.appliquerDansTransaction(txn, m_entrepriseId, m_etablissementId, changement))
        refuser(QStringLiteral("Impossible de mettre à jour le lot de %1.").arg(ligne.nom));
}

// Stock: the product set to its count, with the one movement of the difference.
void ValidationInventaire::ecrireStock(DatabaseExecutor& txn, const Ligne& ligne, const ProduitLu& produit) {
    ChangementStockProduit changement;
    changement.produitId = ligne.produitId;
    changement.lu = produit.stock;
    changement.variationX2 = ligne.compteX2 - produit.actuelX2;
    changement.garde = GardeStock::InchangeDepuisLecture;
    MouvementStock& m = changement.mouvement;
    m.produitNom = ligne.nom;
    m.typeMouvement = QStringLiteral("inventaire");
    m.dateMouvement = m_horodatage;
    m.reference = m_reference;
    m.sourceType = QStringLiteral("inventaire");
    m.sourceId = m_demande.inventaireId;
    m.motif = QStringLiteral("Validation d’inventaire physique");
    m.observation = observationMouvement(ligne);
    m.utilisateur = texte(m_utilisateurInventaire);
    m.dateCreation = m_horodatage;
    if (!m_stock.appliquerDansTransaction(txn, m_entrepriseId, m_etablissementId, changement))
        refuser(QStringLiteral("Impossible de mettre à jour %1.").arg(ligne.nom));
}

QString ValidationInventaire::observationMouvement(const Ligne& ligne) const {
    const double ecart = ligne.compte - ligne.theorique;
    QStringList parties{QStringLiteral("Stock théorique figé : ") + texteDecimal(ligne.theorique),
                        QStringLiteral("Écart inventaire : ") +
                            (ecart >= 0 ? QStringLiteral("+") : QString()) + texteDecimal(ecart)};
    // The movement is dated at the closing: the day of the count, when another, is told.
    if (m_dateInventaire && m_dateInventaire->date() != m_instant.date())
        parties << QStringLiteral("Date d’inventaire : ") +
                       m_dateInventaire->toString(QStringLiteral("dd/MM/yyyy"));
    if (!ligne.observation.isEmpty())
        parties << ligne.observation;
    return parties.join(QStringLiteral(" · "));
}

QString ValidationInventaire::observationCloture() const {
    QStringList parties;
    const QString generale = texte(m_observationInventaire);
    if (!generale.isEmpty())
        parties << generale;
    parties << QStringLiteral("Clôture : ") + libelle(m_demande.strategie);
    const QString commentaire = m_demande.observations.trimmed();
    if (!commentaire.isEmpty())
        parties << commentaire;
    return parties.join(QLatin1Char('\n'));
}

// Status: guarded by the draft status, so that two validations that both got past the
// check cannot both succeed.
void ValidationInventaire::changerStatut(DatabaseExecutor& txn) {
    m_cloture = observationCloture();
    const int modifies = txn.rawUpdate(
        QStringLiteral("UPDATE inventaires SET statut = 'valide', observation = ?, utilisateur = ?, "
                       "dateModification = ?, dateCloture = ? WHERE id = ? AND statut = 'brouillon' AND "
                       "entrepriseId = ? AND etablissementId = ?"),
        {m_cloture, m_utilisateurInventaire, m_horodatage, m_horodatage, m_demande.inventaireId,
         m_entrepriseId, m_etablissementId});
    if (modifies != 1)
        refuser(QStringLiteral("L’inventaire a déjà été validé par une autre opération."));
}

// The aggregate is built from the rows as this transaction left them.
Json ValidationInventaire::construireAgregat(DatabaseExecutor& txn) {
    if (texte(m_aggregateSyncId).isEmpty())
        throw StateError(QStringLiteral("Identifiant de synchronisation de l’inventaire absent."));
    QHash<qint64, Json> lotsParLigne;
    txn.rawQueryEach(
        QStringLiteral("SELECT detailInventaireId, lineSyncId, lotSyncId, quantiteTheorique, "
                       "quantitePhysique, ecart FROM details_inventaire_lots WHERE inventaireId = ? "
                       "ORDER BY detailInventaireId, id"),
        {m_demande.inventaireId}, [&](const SqlRowView& l) {
            Json lot = Json::object();
            lot["lineSyncId"] = texteJson(l, 1);
            lot["lotSyncId"] = texteJson(l, 2);
            lot["referenceQuantity"] = l.real(3);
            lot["countedQuantity"] = l.real(4);
            lot["delta"] = l.real(5);
            lot["serverQuantityAfter"] = l.real(4);
            auto& liste = lotsParLigne[l.integer(0)];
            if (liste.is_null())
                liste = Json::array();
            liste.push_back(std::move(lot));
        });
    Json lignes = Json::array();
    txn.rawQueryEach(
        QStringLiteral("SELECT id, lineSyncId, produitSyncId, produitNom, stockTheorique, "
                       "stockPhysique FROM details_inventaire WHERE inventaireId = ? ORDER BY id ASC"),
        {m_demande.inventaireId}, [&](const SqlRowView& l) {
            const double reference = l.real(4);
            const double compte = l.real(5);
            Json ligne = Json::object();
            ligne["lineSyncId"] = texteJson(l, 1);
            ligne["productSyncId"] = texteJson(l, 2);
            ligne["productName"] = texteJson(l, 3);
            ligne["referenceStock"] = reference;
            ligne["countedStock"] = compte;
            ligne["delta"] = compte - reference;
            ligne["serverStockAfter"] = compte;
            const auto lots = lotsParLigne.find(l.integer(0));
            ligne["lotLines"] = lots == lotsParLigne.end() ? Json::array() : std::move(*lots);
            lignes.push_back(std::move(ligne));
        });
    Json agregat = Json::object();
    agregat["schema"] = SyncInventoryAggregate::schema.toStdString();
    agregat["version"] = SyncInventoryAggregate::version;
    agregat["aggregateSyncId"] = texte(m_aggregateSyncId).toStdString();
    agregat["action"] = "close";
    agregat["reference"] = m_reference.toStdString();
    agregat["openedAt"] = m_dateCreation.toStdString();
    agregat["closedAt"] = m_horodatage.toStdString();
    agregat["status"] = "valide";
    agregat["user"] = m_utilisateurInventaire.isNull()
                          ? Json(nullptr)
                          : Json(m_utilisateurInventaire.toString().toStdString());
    agregat["observation"] = m_cloture.toStdString();
    agregat["lines"] = std::move(lignes);
    return agregat;
}

// Aggregate: checked against its contract, then queued with its local copy.
void ValidationInventaire::ecrireAgregat(DatabaseExecutor& txn) {
    const Json agregat = construireAgregat(txn);
    SyncInventoryAggregate::validate(agregat);
    m_c.agregats.enregistrer(txn, SyncInventoryAggregate::entityType, agregat, m_entrepriseId,
                             m_etablissementId, true);
}

// Audit: in the transaction, so that the entry commits with the validation or not at all.
void ValidationInventaire::journaliser(DatabaseExecutor& txn) {
    DetailsEntreeAudit details;
    details.entiteType = QStringLiteral("inventaire");
    details.entiteId = m_demande.inventaireId;
    m_c.audit.enregistrerDansTransaction(txn, QStringLiteral("validation"),
                                         QStringLiteral("Validation d’un inventaire physique · ") +
                                             libelle(m_demande.strategie),
                                         QStringLiteral("inventaires"), details);
}

} // namespace zelvan
