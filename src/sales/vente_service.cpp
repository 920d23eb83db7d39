/*
 * Records, dry-runs, cancels and reinstates sales, and reads them back for the pages. A recording
 * checks the cart, then in one transaction checks the stored products, writes the header and
 * lines, takes out stock and lots, adds the cash entry or the receivable, and finishes with the
 * published event and the audit entry. A cancellation gives all this back in the same manner.
 * VenteEnCours and AnnulationEnCours carry the state from one step to the next, so the steps
 * depend on their order. A step refuses by throwing, which undoes the whole transaction.
 */
#include "sales/vente_service.h"

#include "cash/caisse.h"
#include "cash/caisse_exception.h"
#include "cash/caisse_service.h"
#include "cash/origines_mouvement_caisse.h"
#include "cash/types_mouvement_caisse.h"
#include "catalogue/quantite_x2.h"
#include "core/audit_writer.h"
#include "core/commit_incertain.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/montant_borne.h"
#include "core/outbox_writer.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "core/texte_saisi.h"
#include "core/utilisateur_connecte.h"
#include "customers/creance_client_service.h"
#include "customers/statuts_creance.h"
#include "payments/modes_paiement.h"
#include "sales/agregat_vente.h"
#include "sales/erreur_prix_ligne_panier.h"
#include "sales/vente_exception.h"
#include "stock/fefo_lot_selection_strategy.h"
#include "stock/lot_exception.h"
#include "stock/lot_service.h"
#include "stock/manual_lot_selection_strategy.h"

#include <cmath>

namespace zelvan {

namespace {

// verifierDansTransaction reads these columns by position, so moving one here means changing the
// indexes there. With the company and establishment in the condition, a product of another
// establishment counts as missing.
const QString selectProduit = QStringLiteral(
    "SELECT id, nom, stock, stockX2, venteDemiUnite, suiviLots, syncId, actif, prixVente, "
    "prixAchat FROM produits WHERE id = ? AND entrepriseId = ? AND etablissementId = ? LIMIT 1");

// A refusal of the lot service reaches the cashier as a refusal of the sale, same text.
template <typename Action> auto commeVente(Action&& action) {
    try {
        // Hands back whatever the action returns. Only LotException is translated; any other
        // exception passes through as it is.
        return action();
    } catch (const LotException& e) {
        throw VenteException(e.message());
    }
}

// The columns of a sale header the lists show, read by position: a page of the history
// never builds a map per row, which cost more than the indexed read itself.
const QString colonnesEntete = QStringLiteral("SELECT id, dateVente, montantTotal, benefice, nombreArticles, "
                                              "clientId, clientNom, modePaiement, reference, "
                                              "statut, dateAnnulation FROM ventes_groupes ");

// With the defaults of VenteGroupe::fromMap.
VenteGroupe enteteDepuisLigne(const SqlRowView& ligne) {
    // Both helpers test for NULL before reading, so a missing value becomes an empty optional
    // instead of a zero or an empty text. The positions used below follow the order of
    // colonnesEntete; the two have to change together.
    const auto entier = [&](int c) {
        return ligne.isNull(c) ? std::nullopt : std::optional<qint64>(ligne.integer(c));
    };
    const auto texte = [&](int c) {
        return ligne.isNull(c) ? std::nullopt : std::optional<QString>(ligne.text(c));
    };
    VenteGroupe v;
    v.id = entier(0);
    v.dateVente = texte(1).value_or(QString());
    v.montantTotal = ligne.isNull(2) ? 0.0 : ligne.real(2);
    v.benefice = ligne.isNull(3) ? 0.0 : ligne.real(3);
    v.nombreArticles = entier(4).value_or(0);
    v.clientId = entier(5);
    v.clientNom = texte(6);
    v.modePaiement = texte(7);
    v.reference = texte(8).value_or(QString());
    v.statut = texte(9).value_or(VenteGroupe::statutValide);
    v.dateAnnulation = texte(10);
    return v;
}

// Thrown to roll back the dry run of `verifierVente` once every check has passed.
struct VerificationReussie {};

// Has to stay below colonnesEntete: constants at namespace level in one source file are
// initialised in the order they are written, and this one is built from the other.
const QString selectVenteParReference =
    colonnesEntete +
    QStringLiteral("WHERE reference = ? AND entrepriseId = ? AND etablissementId = ? LIMIT 1");

// The stored name and prices as a product, for the price rules of the cart line.
template <typename Lu> Produit produitStocke(const Lu& lu) {
    // Fields other than the name and the two prices keep their defaults, so the result serves the
    // price rules and their message but says nothing about stock, lots or half units.
    Produit p;
    p.nom = lu.nom;
    p.prixVente = lu.prixVente;
    p.prixAchat = lu.prixAchat;
    return p;
}
} // namespace

// What one recording knows, filled in stages. preparerVente sets the customer, mode, date,
// reference and author; calculerTotaux sets the amounts once the stored prices are known; the
// header's insert gives the id, which the lines, stock movements, receivable and audit entry then
// use.
struct VenteService::VenteEnCours {
    std::optional<qint64> clientId;
    std::optional<QString> clientNom;
    QString mode;
    QString dateVente;
    QString reference;
    double montantTotal = 0.0;
    double coutTotal = 0.0;
    double benefice = 0.0;
    // Together with resteDu this makes up montantTotal: on credit the whole amount is due and
    // nothing is taken, in the other modes it is the reverse.
    double montantEncaisse = 0.0;
    double resteDu = 0.0;
    qint64 nombreArticles = 0;
    // The exact quantity in half units: 2.5 units are 5. nombreArticles is this figure halved and
    // rounded up, 3 in that case.
    qint64 nombreArticlesX2 = 0;
    Auteur auteur;
    // The customer's name as the stock movements note it.
    QString observation;
    std::optional<QString> clientSyncId;
    qint64 id = 0;
    // When the lines are written: one reading of the clock for every stock movement of the
    // sale, which share one transaction.
    QString horodatageLignes;
};

// What one cancellation knows. The caller sets the sale, the moment, the reason and the author;
// lireVenteAnnulable adds the reference, mode and receivable; rembourser adds the refunded amount,
// which the event and the audit entry report.
struct VenteService::AnnulationEnCours {
    qint64 venteId = 0;
    // The clock reading from which dateAnnulation is derived; publierAnnulation also builds the
    // event's id from it.
    qint64 micros = 0;
    QString dateAnnulation;
    QString raison;
    Auteur auteur;
    QString reference;
    QString mode;
    // The sale's receivable as read before anything is written.
    std::optional<SqlRow> creance;
    double montantRembourse = 0.0;
};

VenteService::VenteService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                           PermissionAuthorizer& autorisations, UtilisateurConnecte& utilisateur,
                           LotService& lotService, MouvementStockService& mouvementStockService,
                           CaisseService& caisseService, CreanceClientService& creanceService,
                           AggregateWriter& journalAgregats, OutboxWriter& outbox, AuditWriter& journalAudit,
                           Horloge& horloge)
    : m_databaseHelper(databaseHelper), m_contexte(contexte), m_autorisations(autorisations),
      m_utilisateur(utilisateur), m_lotService(lotService), m_stock(mouvementStockService),
      m_caisseService(caisseService), m_creanceService(creanceService), m_journalAgregats(journalAgregats),
      m_outbox(outbox), m_journalAudit(journalAudit), m_horloge(horloge) {}

QString VenteService::messageStockInsuffisant(const QString& nom, qint64 disponibleX2) {
    // Half units / 2 with a point and at least one decimal: "5.0", "2.5".
    const QString disponible =
        QString::number(disponibleX2 / 2) + (disponibleX2 % 2 ? QStringLiteral(".5") : QStringLiteral(".0"));
    // For -1 half unit, the integer division gives 0 and loses the sign, while the remainder is -1
    // and gives ".5"; the sign is put back here for "-0.5". For -3 the division gives -1, which
    // carries its own sign, so the text is "-1.5" without help.
    const QString signe = disponibleX2 < 0 && disponibleX2 / 2 == 0 ? QStringLiteral("-") : QString();
    return QStringLiteral("Stock insuffisant pour %1 (disponible : %2%3).").arg(nom, signe, disponible);
}

// With nobody signed in the result is a default Auteur, and the callers go on with it rather than
// refuse.
VenteService::Auteur VenteService::auteur() const {
    const auto courant = m_utilisateur.utilisateurConnecte();
    if (!courant)
        return {};
    return {courant->id, courant->nomComplet.trimmed()};
}

// ---- Recording: check

void VenteService::verifierPanier(const QList<LignePanier>& lignes) {
    // Looks at the cart alone, without the database. The order of the passes decides which refusal
    // is reported: if the first line lacks a product id and the second has a bad quantity, the
    // quantity is reported.
    if (lignes.isEmpty())
        throw VenteException(messagePanierVide());
    for (const auto& ligne : lignes) {
        const qint64 x2 = ligne.quantiteX2.valeurX2;
        // Quantities count half units, so 2 is one whole unit and 1 the smallest sale. An odd
        // number needs a product sold by halves: 3, or 1.5 units, passes only with venteDemiUnite.
        if (x2 < 1 || (x2 % 2 != 0 && !ligne.produit.venteDemiUnite))
            throw VenteException(messageQuantiteInvalide());
        // Refused before any write: a lot's quantity and its half-unit twin must move together.
        if (ligne.modeSelectionLots == ModeSelectionLots::manuel)
            for (const LotConsomme& choix : ligne.lotsSelectionnes)
                if (choix.quantite > 0 && !QuantiteX2::estSurGrilleDemiUnite(choix.quantite))
                    throw VenteException(ManualLotSelectionStrategy::messageQuantiteHorsDemiUnite());
    }
    // The later steps dereference the product id of each line without a test and rely on this
    // pass.
    for (const auto& ligne : lignes)
        if (!ligne.produit.id)
            throw VenteException(messageProduitInvalide());
    for (const auto& ligne : lignes)
        if (const auto erreur = verifierPrixLignePanier(ligne.produit))
            throw VenteException(messageErreurPrixLignePanier(ligne.produit, *erreur));
}

// Compares the customer and each distinct product with what is stored, and returns the customer's
// syncId when there is one. Along the way it fills produits and lots, which enregistrerLigne works
// from instead of reading the same rows again. It runs before the header is inserted, so its
// refusals come before the sale's own rows are written.
std::optional<QString> VenteService::verifierDansTransaction(DatabaseExecutor& txn, const Contexte& contexte,
                                                             std::optional<qint64> clientId,
                                                             const QList<LignePanier>& lignes,
                                                             LotsParProduit& lots, ProduitsLus& produits) {
    std::optional<QString> clientSyncId;
    if (clientId) {
        // A customer of another establishment is treated as not found, since the lookup takes the
        // company and establishment too.
        if (!txn.scalar(QStringLiteral("SELECT id FROM clients WHERE id = ? AND entrepriseId = ? AND "
                                       "etablissementId = ? LIMIT 1"),
                        {*clientId, contexte.entrepriseId, contexte.etablissementId}))
            throw VenteException(messageClientIntrouvable());
        const auto syncId =
            txn.scalar(QStringLiteral("SELECT syncId FROM clients WHERE id = ?"), {*clientId});
        if (syncId && !syncId->isNull())
            clientSyncId = syncId->toString();
    }

    // Products in order of first appearance, with their total in half units.
    QList<qint64> ordre;
    QHash<qint64, qint64> totaux;
    QHash<qint64, QString> noms;
    for (const auto& ligne : lignes) {
        const qint64 id = *ligne.produit.id;
        if (!totaux.contains(id)) {
            ordre << id;
            noms.insert(id, ligne.produit.nom);
        }
        // Lines of the same product are added up before the stock is compared. Two lines of 3
        // units against a stock of 5 make 12 half units against 10 and are refused, though each
        // line alone would pass.
        totaux[id] += ligne.quantiteX2.valeurX2;
    }
    for (const qint64 id : ordre) {
        const QString nom = noms.value(id);
        // Read by position (id, nom, stock, stockX2, venteDemiUnite, suiviLots, syncId, actif).
        bool trouve = false;
        bool actif = true;
        ProduitLu lu;
        txn.rawQueryEach(selectProduit, {id, contexte.entrepriseId, contexte.etablissementId},
                         [&](const SqlRowView& ligne) {
                             trouve = true;
                             lu.stock = StockProduitLu{ligne.value(2), ligne.value(3)};
                             lu.suiviLots = ligne.value(5).toLongLong() == 1;
                             lu.syncId = ligne.value(6);
                             const QVariant a = ligne.value(7);
                             // A NULL here counts as active; only a stored value other than 1
                             // stops the sale.
                             actif = a.isNull() || a.toLongLong() == 1;
                             lu.venteDemiUnite = !ligne.isNull(4) && ligne.integer(4) == 1;
                             // A product stored without a name keeps the cart's, so that messages
                             // and recorded lines still have one.
                             lu.nom = ligne.isNull(1) ? nom : ligne.text(1);
                             lu.prixVente = ligne.isNull(8) ? 0.0 : ligne.real(8);
                             lu.prixAchat = ligne.isNull(9) ? 0.0 : ligne.real(9);
                         });
        if (!trouve)
            throw VenteException(nom + QStringLiteral(" n’existe plus."));
        if (!actif)
            throw VenteException(messageProduitInactif(nom));
        // The cashier sells at the stored price: a cart filled before a change, or altered,
        // is sent back to be checked rather than recorded at its own price.
        for (const auto& ligne : lignes) {
            if (*ligne.produit.id != id)
                continue;
            // The margin absorbs floating-point noise only; 1500 in the cart against 1501 stored
            // is a change. Each line of the product is compared, so one line left at an old price
            // is enough to stop the sale.
            if (std::abs(ligne.produit.prixVente - lu.prixVente) > 0.000001)
                throw PrixModifieException(id, lu.nom, ligne.produit.prixVente, lu.prixVente);
            if (ligne.quantiteX2.valeurX2 % 2 != 0 && !lu.venteDemiUnite)
                throw VenteException(messageQuantiteInvalide());
        }
        // The cart's prices passed these rules in verifierPanier, but the stored ones are what
        // lignesFiables puts into the recorded line. The purchase price in particular has not been
        // compared with the cart's.
        if (const auto erreur = verifierPrixLignePanier(produitStocke(lu)))
            throw VenteException(messageErreurPrixLignePanier(produitStocke(lu), *erreur));
        const qint64 disponible = lu.stock.x2();
        produits.insert(id, lu);
        // Equality is enough: 10 half units in stock cover a total of 10.
        if (disponible < totaux.value(id))
            throw VenteException(messageStockInsuffisant(nom, disponible));
        if (lu.suiviLots) {
            const QString nomLot = nom.isEmpty() ? QStringLiteral("Produit") : nom;
            const auto lus = lots.insert(id, m_lotService.chargerLotsFefoPourVenteDansTransaction(
                                                 txn, id, contexte.entrepriseId, contexte.etablissementId));
            // The allocation itself is dropped; it only proves that the lots cover the product's
            // total, and enregistrerLigne allocates again line by line. Dividing by 2.0 keeps the
            // half: 5 half units ask for 2.5 units, where an integer division would ask for 2.
            commeVente([&] { return LotService::allouerFefo(*lus, nomLot, totaux.value(id) / 2.0); });
        }
    }
    return clientSyncId;
}

// Serves the expiry warnings, where no lots have been read beforehand: both strategies get the
// executor and the line's quantity in units. The overload below is the one used while recording
// and in the dry run.
QList<LotConsomme> VenteService::choisirLots(DatabaseExecutor& executor, const LignePanier& ligne,
                                             const QString& nom) {
    return commeVente([&] {
        if (ligne.modeSelectionLots == ModeSelectionLots::manuel) {
            ManualLotSelectionStrategy strategie(m_contexte, m_horloge);
            return strategie.selectionnerLots(executor, *ligne.produit.id, nom, ligne.lotsSelectionnes,
                                              ligne.quantiteX2.enUnites());
        }
        FefoLotSelectionStrategy strategie(m_lotService);
        return strategie.selectionnerLots(executor, *ligne.produit.id, nom, ligne.lotsSelectionnes,
                                          ligne.quantiteX2.enUnites());
    });
}

// FEFO, first expired first out, is worked out here from the lots passed in, without a query, so a
// line sees what earlier lines of the same sale have taken. A manual choice goes to its strategy
// with the ids already resolved for this transaction. Refusals of the lot service come out as
// VenteException in both cases.
QList<LotConsomme> VenteService::choisirLots(DatabaseExecutor& txn, const Contexte& contexte,
                                             const LignePanier& ligne, const QString& nom,
                                             const QList<LotService::LotLu>& lots) {
    return commeVente([&] {
        if (ligne.modeSelectionLots == ModeSelectionLots::manuel) {
            ManualLotSelectionStrategy strategie(
                m_contexte, {contexte.entrepriseId, contexte.etablissementId}, m_horloge);
            return strategie.selectionnerLots(txn, *ligne.produit.id, nom, ligne.lotsSelectionnes,
                                              ligne.quantiteX2.enUnites());
        }
        QList<LotConsomme> choisis;
        for (const AllocationLotFefo& allocation :
             LotService::allouerFefo(lots, nom, ligne.quantiteX2.enUnites()))
            choisis << LotConsomme{allocation.lot.id.value_or(0), allocation.quantite,
                                   allocation.lot.numeroLot, allocation.lot.datePeremption};
        return choisis;
    });
}

// ---- Recording: the steps

QString VenteService::nouvelleReference() const {
    // A clock reading of 1234567 gives "VTE-1234567". Two sales at the same reading would share a
    // reference, and the check at the start of enregistrerDansTransaction would refuse the second.
    return QStringLiteral("VTE-") + QString::number(m_horloge.maintenantMicros());
}

// An empty mode is accepted and later stored as NULL by insererEntete. Any other has to be one of
// the known modes once normalised, because the tests for credit and for the cash register compare
// this normalised text.
QString VenteService::modeVerifie(const std::optional<QString>& modePaiement) {
    const QString mode = ModesPaiement::normaliser(modePaiement);
    if (!mode.isEmpty() && !ModesPaiement::tous().contains(mode))
        throw VenteException(messageModeInconnu());
    return mode;
}

// Checks the permission and the cart first, then fixes the reference and the date once.
// CommitIncertain gets two functions: one records the sale and returns its header, the other looks
// the sale up by its reference, which tells after a failed commit whether it was stored.
VenteGroupe VenteService::enregistrerVenteAvecDetails(std::optional<qint64> clientId,
                                                      const std::optional<QString>& clientNom,
                                                      const QList<LignePanier>& lignes,
                                                      const std::optional<QString>& modePaiement,
                                                      const std::optional<QString>& reference) {
    m_autorisations.exiger(PermissionsApplication::ventesCreer);
    verifierPanier(lignes);

    VenteEnCours vente = preparerVente(clientId, clientNom, modePaiement, reference);
    // The cart's own figures: its prices are the stored ones, or the recording refuses it.
    TentativeEnVol tentative{TentativeEnVol::vente, vente.reference, 0.0, 0};
    qint64 articlesX2 = 0;
    for (const auto& ligne : lignes) {
        tentative.total += ligne.sousTotal();
        articlesX2 += ligne.quantiteX2.valeurX2;
    }
    // Half units are rounded up to whole articles over the cart's total, not line by line: 1.5
    // units and 1 unit make 5 half units, so (5 + 1) / 2 = 3. calculerTotaux uses the same
    // formula, so the attempt and the stored sale show the same count.
    tentative.articles = (articlesX2 + 1) / 2;
    // Refuses an amount out of bounds before any transaction is opened; the total from the stored
    // prices goes through the same test inside it.
    MontantBorne::exiger(tentative.total);
    return CommitIncertain::executer(
        m_databaseHelper, tentative,
        [&](DatabaseExecutor& txn) {
            // Fills in the id and the amounts of vente, captured by reference, which is why the
            // header is built only afterwards.
            enregistrerDansTransaction(txn, vente, lignes);
            return enteteEnregistre(vente);
        },
        [&](DatabaseExecutor& db) { return relireVente(db, vente.reference); });
}

// Works on the executor it is handed instead of opening its own access. An empty result means that
// no sale with this reference is stored for the active establishment.
std::optional<VenteGroupe> VenteService::relireVente(DatabaseExecutor& executor, const QString& reference) {
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(executor);
    std::optional<VenteGroupe> lue;
    executor.rawQueryEach(selectVenteParReference, {reference, entrepriseId, etablissementId},
                          [&](const SqlRowView& ligne) { lue = enteteDepuisLigne(ligne); });
    return lue;
}

// Builds the returned header from memory, without a query. It gives what a later read would: the
// status keeps its default of a valid sale, and an empty mode leaves modePaiement empty, as the
// NULL written by insererEntete does.
VenteGroupe VenteService::enteteEnregistre(const VenteEnCours& vente) {
    VenteGroupe enregistree;
    enregistree.id = vente.id;
    enregistree.dateVente = vente.dateVente;
    enregistree.montantTotal = vente.montantTotal;
    enregistree.benefice = vente.benefice;
    enregistree.nombreArticles = vente.nombreArticles;
    enregistree.clientId = vente.clientId;
    enregistree.clientNom = vente.clientNom;
    if (!vente.mode.isEmpty())
        enregistree.modePaiement = vente.mode;
    enregistree.reference = vente.reference;
    return enregistree;
}

// Settles all that needs no look at the stored products, and refuses a bad name, an unknown mode
// or a credit sale without a customer before the transaction starts.
VenteService::VenteEnCours VenteService::preparerVente(std::optional<qint64> clientId,
                                                       const std::optional<QString>& clientNom,
                                                       const std::optional<QString>& modePaiement,
                                                       const std::optional<QString>& reference) const {
    VenteEnCours vente;
    vente.clientId = clientId;
    if (clientNom)
        vente.clientNom =
            TexteSaisi::exiger(*clientNom, TexteSaisi::Genre::Nom, QStringLiteral("Le nom du client"));
    vente.dateVente = m_horloge.texteLocal();
    // A reference given by the caller is kept, trimmed, so that a retry under the same one meets
    // the check for a sale already stored. A blank one counts as none and gets a new reference.
    const QString fixee = reference ? reference->trimmed() : QString();
    vente.reference = fixee.isEmpty() ? nouvelleReference() : fixee;
    vente.mode = modeVerifie(modePaiement);
    // The whole amount of a credit sale becomes a receivable, and that needs someone who owes it.
    if (vente.mode == ModesPaiement::credit && !clientId)
        throw VenteException(messageCreditSansClient());
    vente.auteur = auteur();
    vente.observation = vente.clientNom.value_or(QString());
    // The totals come from the stored prices, inside the transaction.
    return vente;
}

// Example: subtotals of 1000 and 1500 with costs of 600 and 900, for 4 and 3 half units, give a
// total of 2500, a cost of 1500, a profit of 1000 and (7 + 1) / 2 = 4 articles. On credit
// montantEncaisse is 0 and resteDu 2500; in another mode they are 2500 and 0.
void VenteService::calculerTotaux(VenteEnCours& vente, const QList<LignePanier>& lignes) {
    // Starting from zero keeps a second call on the same sale from adding to the first one's
    // figures.
    vente.montantTotal = 0.0;
    vente.coutTotal = 0.0;
    vente.nombreArticlesX2 = 0;
    for (const auto& ligne : lignes) {
        vente.montantTotal += ligne.sousTotal();
        vente.coutTotal += ligne.coutTotal();
        vente.nombreArticlesX2 += ligne.quantiteX2.valeurX2;
    }
    vente.benefice = vente.montantTotal - vente.coutTotal;
    vente.nombreArticles = (vente.nombreArticlesX2 + 1) / 2;
    vente.montantEncaisse = vente.mode == ModesPaiement::credit ? 0.0 : vente.montantTotal;
    // Outside credit this subtracts an amount from itself and gives exactly zero, which is why
    // creerCreance can compare with 0.0 without a margin.
    vente.resteDu = vente.montantTotal - vente.montantEncaisse;
}

// Copies the cart lines, keeping quantities and lot choices, and replaces the name, both prices
// and the half-unit right with the stored ones. Cost and profit depend on it, as a stale purchase
// price in the cart is not refused but simply replaced. Each product must already be in produits,
// which verifierDansTransaction sees to.
QList<LignePanier> VenteService::lignesFiables(const QList<LignePanier>& lignes,
                                               const ProduitsLus& produits) {
    QList<LignePanier> fiables;
    fiables.reserve(lignes.size());
    for (const auto& ligne : lignes) {
        LignePanier fiable = ligne;
        const ProduitLu& lu = produits[*ligne.produit.id];
        fiable.produit.nom = lu.nom;
        fiable.produit.prixVente = lu.prixVente;
        fiable.produit.prixAchat = lu.prixAchat;
        fiable.produit.venteDemiUnite = lu.venteDemiUnite;
        fiables << std::move(fiable);
    }
    return fiables;
}

// The order is binding. The products are read before the totals that use their prices; the header
// goes in before the lines, which carry its id; the lines come before the event, which is built
// from what they return. The audit entry comes last, and a refusal at any point leaves nothing
// behind.
void VenteService::enregistrerDansTransaction(DatabaseExecutor& txn, VenteEnCours& vente,
                                              const QList<LignePanier>& lignes) {
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
    const Contexte contexte{entrepriseId, etablissementId};
    // A reference already stored is an attempt that went through: recording it again would
    // take the stock and the money twice.
    std::optional<qint64> deja;
    txn.rawQueryEach(QStringLiteral("SELECT id FROM ventes_groupes WHERE reference = ? LIMIT 1"),
                     {vente.reference}, [&](const SqlRowView& ligne) { deja = ligne.integer(0); });
    if (deja)
        throw VenteDejaEnregistreeException(vente.reference, *deja);
    LotsParProduit lots;
    ProduitsLus produits;
    vente.clientSyncId = verifierDansTransaction(txn, contexte, vente.clientId, lignes, lots, produits);
    const QList<LignePanier> fiables = lignesFiables(lignes, produits);
    calculerTotaux(vente, fiables);
    // The stored prices times the cart's quantities: the money taken stays a money amount.
    MontantBorne::exiger(vente.montantTotal);
    vente.id = insererEntete(txn, contexte, vente);
    vente.horodatageLignes = m_horloge.texteLocal();
    QList<LigneAgregatVente> lignesAgregat;
    lignesAgregat.reserve(fiables.size());
    // In cart order, each call lowers the stock and the lots held in produits and lots, and a
    // later line of the same product starts from what is left.
    for (const auto& ligne : fiables)
        lignesAgregat << enregistrerLigne(txn, contexte, vente, ligne, produits, lots);
    encaisser(txn, contexte, vente);
    creerCreance(txn, contexte, vente);
    publierVente(txn, contexte, vente, lignesAgregat);
    journaliserVente(txn, vente);
}

// The status is not among the columns, so the table decides it; the readers take a NULL there for
// a valid sale. A missing customer, name or mode is bound as NULL rather than 0 or an empty text,
// so that it reads back as an empty optional.
qint64 VenteService::insererEntete(DatabaseExecutor& txn, const Contexte& contexte,
                                   const VenteEnCours& vente) {
    return txn.rawInsert(
        QStringLiteral(
            "INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, nombreArticles, "
            "nombreArticlesX2, clientId, clientNom, modePaiement, reference, entrepriseId, "
            "etablissementId) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {vente.dateVente, vente.montantTotal, vente.coutTotal, vente.benefice, vente.nombreArticles,
         vente.nombreArticlesX2, vente.clientId ? QVariant(*vente.clientId) : QVariant(),
         vente.clientNom ? QVariant(*vente.clientNom) : QVariant(),
         vente.mode.isEmpty() ? QVariant() : QVariant(vente.mode), vente.reference, contexte.entrepriseId,
         contexte.etablissementId});
}

// Takes one line through lot choice, rows, stock and lot consumption. The lots are chosen before
// the line is written, and the detail row comes before the consumption, which needs its id. The
// returned line is what publierVente sends, with the identifiers given here.
LigneAgregatVente VenteService::enregistrerLigne(DatabaseExecutor& txn, const Contexte& contexte,
                                                 const VenteEnCours& vente, const LignePanier& ligne,
                                                 ProduitsLus& produits, LotsParProduit& lotsLus) {
    const qint64 produitId = *ligne.produit.id;
    const QString& nom = ligne.produit.nom;
    // The product as the cover check read it, updated by the earlier lines of this product:
    // nothing else writes it inside the transaction.
    ProduitLu& produit = produits[produitId];
    const qint64 avantX2 = produit.stock.x2();
    // Compares with the running stock: from 10 half units, a first line of 6 leaves 4, and a
    // second line of 4 still passes.
    if (avantX2 < ligne.quantiteX2.valeurX2)
        throw VenteException(messageStockInsuffisant(nom, avantX2));
    // The lots the cover check read, which every earlier line of the product has consumed
    // from: what reading them again here would give.
    QList<LotService::LotLu>* lots = nullptr;
    if (produit.suiviLots) {
        auto it = lotsLus.find(produitId);
        if (it == lotsLus.end())
            it = lotsLus.insert(produitId,
                                m_lotService.chargerLotsFefoPourVenteDansTransaction(
                                    txn, produitId, contexte.entrepriseId, contexte.etablissementId));
        // Points at the map's own entry, not at a copy, so that what this line consumes is there
        // for the next one. Nothing may be inserted into lotsLus while the pointer is in use.
        lots = &it.value();
    }
    const QList<LotConsomme> allocations =
        lots ? choisirLots(txn, contexte, ligne, nom, *lots) : QList<LotConsomme>{};

    const qint64 detailId = insererLignesVente(txn, contexte, vente, ligne);
    sortirStock(txn, contexte, vente, ligne, produit);
    if (lots)
        commeVente([&] {
            m_lotService.consommerAllocationsDansTransaction(
                txn, allocations, detailId, ligne.quantiteX2.enUnites(), contexte.entrepriseId,
                contexte.etablissementId, lots);
            return 0;
        });

    // Products made before identifiers existed get a stable one when they first travel.
    produit.syncId =
        m_outbox.syncIdAuPremierEnvoi(txn, RangeeSyncId::Produit, produitId, produit.syncId,
                                      contexte.entrepriseId, contexte.etablissementId, FormeSyncId::Heritee);
    return LigneAgregatVente::depuisLignePanier(ligne, produit.syncId.toString(),
                                                allocationsAgregat(txn, contexte, allocations, lots));
}

// Writes the line to two tables: details_ventes, which the cancellation and the detail page read,
// and ventes, whose rows repeat the sale's date, reference, company and establishment. The id
// returned is the one from details_ventes, to which the consumed lots are tied.
qint64 VenteService::insererLignesVente(DatabaseExecutor& txn, const Contexte& contexte,
                                        const VenteEnCours& vente, const LignePanier& ligne) {
    const qint64 produitId = *ligne.produit.id;
    const QString& nom = ligne.produit.nom;
    const qint64 x2 = ligne.quantiteX2.valeurX2;
    const double sousTotal = ligne.sousTotal();
    const double beneficeLigne = sousTotal - ligne.coutTotal();
    // The whole-unit column is rounded up: 5 half units are stored as 3, next to the exact 5 in
    // quantiteX2. A reader that needs the true quantity has to use the second.
    const qint64 quantite = (x2 + 1) / 2;
    const qint64 detailId = txn.rawInsert(
        QStringLiteral("INSERT INTO details_ventes (venteId, produitId, nomProduit, quantite, quantiteX2, "
                       "prixAchatUnitaire, prixVenteUnitaire, sousTotal, beneficeLigne, codeBarres) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {vente.id, produitId, nom, quantite, x2, ligne.produit.prixAchat, ligne.produit.prixVente, sousTotal,
         beneficeLigne, ligne.produit.codeBarres});
    txn.rawInsert(
        QStringLiteral(
            "INSERT INTO ventes (produitId, produitNom, quantite, quantiteX2, prixAchat, prixVente, "
            "total, benefice, date, venteGroupeId, reference, entrepriseId, etablissementId) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {produitId, nom, quantite, x2, ligne.produit.prixAchat, ligne.produit.prixVente, sousTotal,
         beneficeLigne, vente.dateVente, vente.id, vente.reference, contexte.entrepriseId,
         contexte.etablissementId});
    return detailId;
}

// Takes the line out of the stock as a negative change, 3 units being -6 half units, starting from
// the state in produit. The guard asks for sufficient stock at the moment of writing too, and a
// false result stops the sale.
void VenteService::sortirStock(DatabaseExecutor& txn, const Contexte& contexte, const VenteEnCours& vente,
                               const LignePanier& ligne, ProduitLu& produit) {
    ChangementStockProduit changement;
    changement.produitId = *ligne.produit.id;
    changement.lu = produit.stock;
    changement.variationX2 = -ligne.quantiteX2.valeurX2;
    changement.garde = GardeStock::Suffisant;
    MouvementStock& mouvement = changement.mouvement;
    mouvement.produitNom = ligne.produit.nom;
    mouvement.typeMouvement = QStringLiteral("vente");
    mouvement.dateMouvement = vente.dateVente;
    mouvement.reference = vente.reference;
    mouvement.sourceType = QStringLiteral("vente");
    mouvement.sourceId = vente.id;
    mouvement.motif = QStringLiteral("Vente");
    mouvement.observation = vente.observation;
    mouvement.utilisateur = vente.auteur.nom;
    mouvement.annule = false;
    // dateMouvement is the date of the sale, set before the transaction, while this is the moment
    // the lines are written.
    mouvement.dateCreation = vente.horodatageLignes;
    if (!m_stock.appliquerDansTransaction(txn, contexte.entrepriseId, contexte.etablissementId, changement))
        throw VenteException(QStringLiteral("Le stock de %1 a changé.").arg(ligne.produit.nom));
    // Keeps the copy in memory in step with the table. Without it the next line of the same
    // product would start from a stock that no longer holds.
    produit.stock = produit.stock.apres(changement.variationX2);
}

// Joins each consumed lot with its stored row to give the form used in the published event, where
// a lot is named by its syncId and not by its local id.
QList<AllocationAgregatVente> VenteService::allocationsAgregat(DatabaseExecutor& txn,
                                                               const Contexte& contexte,
                                                               const QList<LotConsomme>& allocations,
                                                               QList<LotService::LotLu>* lots) {
    QList<AllocationAgregatVente> resultat;
    for (const auto& allocation : allocations) {
        // The lot's stored texts, from the row read by the cover check when it is there.
        SqlRow* lu = nullptr;
        if (lots)
            for (auto& l : *lots)
                if (l.lot.id == allocation.lotId) {
                    lu = &l.ligne;
                    break;
                }
        // Declared outside the branch because lu may point into it until the end of the loop's
        // turn. The fallback reads a lot that is not among those passed in, or all of them when
        // lots is null.
        std::optional<LotService::LotLu> relu;
        if (!lu) {
            relu = m_lotService.lireLotDansTransaction(txn, allocation.lotId, contexte.entrepriseId,
                                                       contexte.etablissementId);
            if (!relu)
                throw VenteException(QStringLiteral("Lot alloué introuvable."));
            lu = &relu->ligne;
        }
        AllocationAgregatVente a;
        a.lotSyncId = m_outbox.syncIdAuPremierEnvoi(
            txn, RangeeSyncId::Lot, allocation.lotId, lu->value(QStringLiteral("syncId")),
            contexte.entrepriseId, contexte.etablissementId, FormeSyncId::Heritee);
        // A later line of the product sees the id just given.
        lu->insert(QStringLiteral("syncId"), a.lotSyncId);
        // The number comes from the allocation, while the dates and the price below come from the
        // lot's row.
        a.numeroLot = allocation.numeroLot.trimmed();
        a.quantite = allocation.quantite;
        // Keeps NULL apart from an empty text, so that an unset date stays unset in the event.
        const auto texte = [&](const QString& cle) -> std::optional<QString> {
            const QVariant v = lu->value(cle);
            return v.isNull() ? std::nullopt : std::optional<QString>(v.toString());
        };
        static const QString cleEntree = QStringLiteral("dateEntree");
        static const QString cleFabrication = QStringLiteral("dateFabrication");
        static const QString clePeremption = QStringLiteral("datePeremption");
        static const QString clePrix = QStringLiteral("prixAchat");
        a.dateEntree = texte(cleEntree);
        a.dateFabrication = texte(cleFabrication);
        a.datePeremption = texte(clePeremption);
        const QVariant prix = lu->value(clePrix);
        // Without a stored price the field is left alone rather than set to 0, which would read as
        // a lot that cost nothing.
        if (!prix.isNull())
            a.prixAchat = prix.toDouble();
        resultat << a;
    }
    return resultat;
}

// A cash entry needs both a mode that feeds the register and a positive amount, so a credit sale
// gives none. rembourser later finds this entry by its reference, origin and type; changing one of
// them here would leave a cancellation without its refund.
void VenteService::encaisser(DatabaseExecutor& txn, const Contexte& contexte, const VenteEnCours& vente) {
    if (ModesPaiement::alimenteCaissePhysique(vente.mode) && vente.montantEncaisse > 0.0)
        m_caisseService.insererMouvementDansTransactionPourContexte(
            txn, contexte.entrepriseId, contexte.etablissementId, QStringLiteral("Vente comptant"),
            OriginesMouvementCaisse::vente, vente.reference, TypesMouvementCaisse::entree,
            vente.montantEncaisse, vente.auteur.id, vente.auteur.nom);
}

// Only a credit sale gets past the first test, and then for its whole total. preparerVente has
// insisted on a customer for that mode, so the fallback to 0 is not reached on this path.
void VenteService::creerCreance(DatabaseExecutor& txn, const Contexte& contexte, const VenteEnCours& vente) {
    if (!(vente.resteDu > 0.0))
        return;
    CreationCreance creation;
    creation.venteGroupeId = vente.id;
    creation.clientId = vente.clientId.value_or(0);
    creation.dateVente = vente.dateVente;
    creation.entrepriseId = contexte.entrepriseId;
    creation.etablissementId = contexte.etablissementId;
    creation.montantInitial = vente.resteDu;
    creation.observation =
        QStringLiteral("Créance créée automatiquement lors de la vente ") + vente.reference;
    creation.utilisateurId = vente.auteur.id;
    creation.utilisateurNom = vente.auteur.nom;
    m_creanceService.creerCreanceDansTransaction(txn, creation);
}

// Sends the figures that were stored, not the cart's, and names the customer by syncId, which is
// empty for one who has none. It writes through the sale's own transaction, so the event and the
// sale are kept or undone together.
void VenteService::publierVente(DatabaseExecutor& txn, const Contexte& contexte, const VenteEnCours& vente,
                                const QList<LigneAgregatVente>& lignes) {
    EnTeteAgregatVente entete;
    entete.reference = vente.reference;
    entete.dateVente = vente.dateVente;
    entete.clientSyncId = vente.clientSyncId;
    entete.clientNom = vente.clientNom;
    entete.modePaiement = vente.mode;
    entete.montantTotal = vente.montantTotal;
    entete.montantEncaisse = vente.montantEncaisse;
    entete.coutTotal = vente.coutTotal;
    entete.benefice = vente.benefice;
    entete.nombreArticles = vente.nombreArticles;
    AgregatVente::publierVente(txn, m_journalAgregats, entete, lignes, contexte.entrepriseId,
                               contexte.etablissementId);
}

// A new sale has no earlier state, hence the empty one; the new state holds the reference and the
// article count. A refused sale leaves no entry, since this is written in the same transaction.
void VenteService::journaliserVente(DatabaseExecutor& txn, const VenteEnCours& vente) {
    m_journalAudit.enregistrerDansTransaction(
        txn, QStringLiteral("validation"), QStringLiteral("Validation de la vente ") + vente.reference,
        QStringLiteral("ventes"),
        DetailsEntreeAudit{QStringLiteral("vente"), vente.id, std::nullopt,
                           QVariantMap{{QStringLiteral("reference"), vente.reference},
                                       {QStringLiteral("nombreArticles"), vente.nombreArticles}}});
}

void VenteService::verifierVente(std::optional<qint64> clientId, const QList<LignePanier>& lignes,
                                 const std::optional<QString>& modePaiement) {
    // Returns normally when the sale could be recorded at this moment. That is no reservation:
    // stock and prices may change afterwards, which is why the recording goes through the checks
    // again.
    m_autorisations.exiger(PermissionsApplication::ventesCreer);
    verifierPanier(lignes);
    const QString mode = modeVerifie(modePaiement);
    if (mode == ModesPaiement::credit && !clientId)
        throw VenteException(messageCreditSansClient());
    auto db = m_databaseHelper.database();
    // The checks run in a transaction that is always rolled back: the lot reading refreshes
    // statuses and the context resolution may write its settings, and a dry run keeps none.
    try {
        db->transaction([&](DatabaseExecutor& txn) {
            const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
            const Contexte contexte{entrepriseId, etablissementId};
            LotsParProduit lots;
            ProduitsLus produits;
            verifierDansTransaction(txn, contexte, clientId, lignes, lots, produits);
            // Only a refusal matters here, so the chosen lots are dropped. Lines left to FEFO need
            // no second pass, as verifierDansTransaction has already allocated the product's total
            // that way.
            for (const auto& ligne : lignes)
                if (ligne.produit.suiviLots && ligne.modeSelectionLots == ModeSelectionLots::manuel)
                    choisirLots(txn, contexte, ligne, ligne.produit.nom, lots.value(*ligne.produit.id));
            // A mode that feeds the cash register needs one open in this establishment; the other
            // modes do without.
            if (ModesPaiement::alimenteCaissePhysique(mode) &&
                !txn.scalar(
                    QStringLiteral("SELECT id FROM caisses WHERE entrepriseId = ? AND etablissementId = ? "
                                   "AND statut = ? LIMIT 1"),
                    {entrepriseId, etablissementId, Caisse::statutOuverte}))
                throw CaisseException(CaisseService::messageAucuneCaisseOuverte());
            // This is the way out on success: the exception crosses transaction(), so nothing is
            // committed, and is caught just below. Refusals have other types and go on to the
            // caller.
            throw VerificationReussie{};
        });
    } catch (const VerificationReussie&) {
    }
}

// ---- Cancellation: the steps

void VenteService::annulerVente(qint64 venteId, const QString& motif) {
    m_autorisations.exiger(PermissionsApplication::ventesAnnuler);
    if (venteId < 1)
        throw VenteException(QStringLiteral("La vente à annuler est invalide."));
    // The moment, reason and author are fixed here, before the transaction, so that the stock
    // movements, the sale, the receivable, the event and the audit entry all carry the same
    // values.
    AnnulationEnCours annulation;
    annulation.venteId = venteId;
    annulation.micros = m_horloge.maintenantMicros();
    annulation.dateAnnulation = Horloge::texteLocal(annulation.micros);
    annulation.raison = TexteSaisi::exiger(motif, TexteSaisi::Genre::Note, TexteSaisi::longueurMotif,
                                           QStringLiteral("Le motif"));
    annulation.auteur = auteur();
    // The sale's status tells, after a failed commit, whether the cancellation is stored.
    CommitIncertain::executer(
        m_databaseHelper, [&](DatabaseExecutor& txn) { annulerDansTransaction(txn, annulation); },
        [&](DatabaseExecutor& executor) {
            const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(executor);
            const auto statut = executor.scalar(
                QStringLiteral("SELECT statut FROM ventes_groupes WHERE id = ? AND entrepriseId = ? AND "
                               "etablissementId = ?"),
                {venteId, entrepriseId, etablissementId});
            // A sale that is not found gives false, like one that is still valid. Case and
            // surrounding blanks are ignored, so " annulee " counts as cancelled.
            return statut && statut->toString().trimmed().toUpper() == VenteGroupe::statutAnnulee;
        });
}

// The cancellation asked for by a user, which has to be published; the one that follows a refusal
// by the server goes to annulerDansContexte directly.
void VenteService::annulerDansTransaction(DatabaseExecutor& txn, AnnulationEnCours& annulation) {
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
    annulerDansContexte(txn, Contexte{entrepriseId, etablissementId}, annulation, true);
}

// lireVenteAnnulable goes first because it refuses before any write and sets the reference, mode
// and receivable the others use. rembourser has to precede the event and the audit entry, which
// both report the refunded amount. With publier false the event alone is left out; stock, lots,
// cash and receivable are handled the same way.
void VenteService::annulerDansContexte(DatabaseExecutor& txn, const Contexte& contexte,
                                       AnnulationEnCours& annulation, bool publier) {
    lireVenteAnnulable(txn, contexte, annulation);

    const SqlRows lignes =
        txn.rawQuery(QStringLiteral("SELECT * FROM details_ventes WHERE venteId = ? ORDER BY id ASC"),
                     {annulation.venteId});
    // A sale without lines has nothing to give back, so it is refused rather than just marked as
    // cancelled.
    if (lignes.isEmpty())
        throw VenteException(QStringLiteral("Cette vente ne contient aucun détail."));
    for (const auto& ligne : lignes)
        remettreLigneEnStock(txn, contexte, annulation, ligne);
    commeVente([&] {
        m_lotService.restaurerLotsDansTransaction(txn, annulation.venteId);
        return 0;
    });

    rembourser(txn, contexte, annulation);
    marquerAnnulee(txn, contexte, annulation);
    annulerCreance(txn, annulation);
    if (publier)
        publierAnnulation(txn, contexte, annulation);
    journaliserAnnulation(txn, annulation);
}

// Returns the id with the status trimmed and in capitals, a NULL status reading as valid, so that
// callers can compare it directly. Empty when the reference is unknown in this establishment.
std::optional<std::pair<qint64, QString>>
VenteService::venteParReference(DatabaseExecutor& txn, const Contexte& contexte, const QString& reference) {
    std::optional<std::pair<qint64, QString>> vente;
    txn.rawQueryEach(
        QStringLiteral("SELECT id, COALESCE(statut, 'VALIDE') FROM ventes_groupes WHERE reference = ? AND "
                       "entrepriseId = ? AND etablissementId = ? LIMIT 1"),
        {reference, contexte.entrepriseId, contexte.etablissementId}, [&vente](const SqlRowView& l) {
            vente = std::make_pair(l.integer(0), l.text(1).trimmed().toUpper());
        });
    return vente;
}

// Runs inside the caller's transaction. An unknown or already cancelled sale is left alone, so a
// second call for the same reference does not give the stock back twice. It differs from
// annulerVente by its fixed reason and by publishing no event.
void VenteService::annulerRefuseeParServeurDansTransaction(DatabaseExecutor& txn, const QString& reference) {
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
    const Contexte contexte{entrepriseId, etablissementId};
    const auto vente = venteParReference(txn, contexte, reference);
    if (!vente || vente->second == VenteGroupe::statutAnnulee)
        return;
    AnnulationEnCours annulation;
    annulation.venteId = vente->first;
    annulation.micros = m_horloge.maintenantMicros();
    annulation.dateAnnulation = Horloge::texteLocal(annulation.micros);
    annulation.raison = motifRefusServeur();
    annulation.auteur = auteur();
    annulerDansContexte(txn, contexte, annulation, false);
}

// Undoes a cancellation inside the caller's transaction: stock, lots and cash go back to where the
// sale had put them, the receivable reopens and the status is valid again. It acts only on a
// cancelled sale, so a second call changes nothing. When a line can no longer be covered, because
// the goods returned have since been sold, it throws and the caller's transaction has to be given
// up.
void VenteService::retablirVenteDansTransaction(DatabaseExecutor& txn, const QString& reference) {
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
    const Contexte contexte{entrepriseId, etablissementId};
    const auto vente = venteParReference(txn, contexte, reference);
    if (!vente || vente->second != VenteGroupe::statutAnnulee)
        return;
    const qint64 venteId = vente->first;
    const QString maintenant = Horloge::texteLocal(m_horloge.maintenantMicros());
    const Auteur qui = auteur();
    const auto entete =
        txn.firstRow(QStringLiteral("SELECT modePaiement FROM ventes_groupes WHERE id = ?"), {venteId});
    const QString mode =
        entete ? entete->value(QStringLiteral("modePaiement")).toString().trimmed() : QString();

    // The stock the cancellation gave back is taken again, under the same guard as a sale.
    const SqlRows lignes = txn.rawQuery(
        QStringLiteral("SELECT d.produitId, d.nomProduit, COALESCE(d.quantiteX2, CAST(ROUND(d.quantite * 2) "
                       "AS INTEGER)) AS x2, p.stock, p.stockX2 FROM details_ventes d JOIN produits p ON "
                       "p.id = d.produitId AND p.entrepriseId = ? AND p.etablissementId = ? WHERE "
                       "d.venteId = ? ORDER BY d.id ASC"),
        {contexte.entrepriseId, contexte.etablissementId, venteId});
    for (const SqlRow& ligne : lignes) {
        const qint64 x2 = ligne.value(QStringLiteral("x2")).toLongLong();
        const QString nom = ligne.value(QStringLiteral("nomProduit")).toString().trimmed();
        if (x2 < 1)
            continue;
        ChangementStockProduit changement;
        changement.produitId = ligne.value(QStringLiteral("produitId")).toLongLong();
        changement.lu =
            StockProduitLu{ligne.value(QStringLiteral("stock")), ligne.value(QStringLiteral("stockX2"))};
        changement.variationX2 = -x2;
        changement.garde = GardeStock::Suffisant;
        MouvementStock& m = changement.mouvement;
        m.produitNom = nom;
        m.typeMouvement = QStringLiteral("vente");
        m.dateMouvement = maintenant;
        m.dateCreation = maintenant;
        m.reference = reference;
        m.sourceType = QStringLiteral("vente");
        m.sourceId = venteId;
        m.motif = motifAnnulationRefusee();
        m.utilisateur = qui.nom;
        if (!m_stock.appliquerDansTransaction(txn, contexte.entrepriseId, contexte.etablissementId,
                                              changement))
            throw VenteException(messageStockInsuffisant(nom, changement.lu.x2()));
    }
    commeVente([&] {
        m_lotService.reprendreLotsDansTransaction(txn, venteId);
        return 0;
    });

    // The refund the cancellation paid out comes back into the register.
    if (ModesPaiement::alimenteCaissePhysique(mode)) {
        // The newest outgoing entry under the sale's reference is the refund written by
        // rembourser. The same amount comes in again as a new entry, which a later cancellation
        // will in turn find as the newest incoming one. Without a refund the amount is 0 and
        // nothing is written.
        const auto rendu = txn.scalar(
            QStringLiteral(
                "SELECT montant FROM mouvements_caisse WHERE reference = ? AND origine = ? AND type = ? "
                "AND entrepriseId = ? AND etablissementId = ? ORDER BY id DESC LIMIT 1"),
            {reference, OriginesMouvementCaisse::vente, TypesMouvementCaisse::sortie, contexte.entrepriseId,
             contexte.etablissementId});
        const double montant = rendu && !rendu->isNull() ? rendu->toDouble() : 0.0;
        if (montant > 0.0)
            m_caisseService.insererMouvementDansTransactionPourContexte(
                txn, contexte.entrepriseId, contexte.etablissementId,
                motifAnnulationRefusee() + QStringLiteral(" : vente ") + reference,
                OriginesMouvementCaisse::vente, reference, TypesMouvementCaisse::entree, montant, qui.id,
                qui.nom);
    }
    // The receivable the cancellation closed, unpaid, is open again.
    txn.rawUpdate(QStringLiteral("UPDATE creances_clients SET statut = ?, dateAnnulation = NULL, "
                                 "motifAnnulation = '', utilisateurAnnulation = '' WHERE venteGroupeId = ? "
                                 "AND entrepriseId = ? AND etablissementId = ? AND statut = ? AND "
                                 "montantPaye <= 0.000001"),
                  {StatutsCreance::ouverte, venteId, contexte.entrepriseId, contexte.etablissementId,
                   StatutsCreance::annulee});
    // The cancellation date is cleared together with the status, so that a valid sale carries
    // none.
    txn.rawUpdate(QStringLiteral("UPDATE ventes_groupes SET statut = ?, dateAnnulation = NULL WHERE id = ?"),
                  {VenteGroupe::statutValide, venteId});
    m_journalAudit.enregistrerDansTransaction(
        txn, QStringLiteral("modification"),
        motifAnnulationRefusee() + QStringLiteral(" : vente ") + reference, QStringLiteral("ventes"),
        DetailsEntreeAudit{QStringLiteral("vente"), venteId,
                           QVariantMap{{QStringLiteral("statut"), VenteGroupe::statutAnnulee}},
                           QVariantMap{{QStringLiteral("statut"), VenteGroupe::statutValide}}});
}

// Fills the reference, mode and receivable of the cancellation and only reads. It refuses a sale
// that is not in this establishment, one already cancelled, and one whose receivable has been paid
// in part or in full.
void VenteService::lireVenteAnnulable(DatabaseExecutor& txn, const Contexte& contexte,
                                      AnnulationEnCours& annulation) {
    const auto entete =
        txn.firstRow(QStringLiteral("SELECT * FROM ventes_groupes WHERE id = ? AND entrepriseId = ? "
                                    "AND etablissementId = ? LIMIT 1"),
                     {annulation.venteId, contexte.entrepriseId, contexte.etablissementId});
    if (!entete)
        throw VenteException(QStringLiteral("Cette vente est introuvable."));
    annulation.reference = entete->value(QStringLiteral("reference")).toString().trimmed();
    annulation.mode = entete->value(QStringLiteral("modePaiement")).toString().trimmed();
    const QVariant statut = entete->value(QStringLiteral("statut"));
    if (!statut.isNull() && statut.toString().trimmed().toUpper() == VenteGroupe::statutAnnulee)
        throw VenteException(QStringLiteral("Cette vente est déjà annulée."));

    // A receivable with payments would lose money already received: the payments are
    // reversed first, by hand. Checked before anything is written.
    annulation.creance = txn.firstRow(
        QStringLiteral("SELECT id, statut, montantPaye FROM creances_clients WHERE venteGroupeId = ? AND "
                       "entrepriseId = ? AND etablissementId = ? LIMIT 1"),
        {annulation.venteId, contexte.entrepriseId, contexte.etablissementId});
    if (const auto& creance = annulation.creance) {
        // Either sign is enough: a paid amount above the rounding margin, or a single payment row.
        // The second test is skipped when the first holds.
        const bool paiements =
            creance->value(QStringLiteral("montantPaye")).toDouble() > 0.000001 ||
            txn.scalar(QStringLiteral("SELECT id FROM paiements_creances WHERE creanceId = ? LIMIT 1"),
                       {creance->value(QStringLiteral("id"))});
        if (paiements)
            throw VenteException(messageCreanceAvecPaiements());
    }
}

// Gives one stored line back to its product. The product is read again for each line, so two lines
// of the same product add up instead of both starting from the same figure.
void VenteService::remettreLigneEnStock(DatabaseExecutor& txn, const Contexte& contexte,
                                        const AnnulationEnCours& annulation, const SqlRow& ligne) {
    const QVariant produitVariant = ligne.value(QStringLiteral("produitId"));
    const qint64 produitId = produitVariant.isNull() ? 0 : produitVariant.toLongLong();
    const QVariant x2Stocke = ligne.value(QStringLiteral("quantiteX2"));
    // Lines without a half-unit quantity are converted from units: 1.5 gives 3. Rounding, where a
    // plain cast would cut off, keeps a product such as 2.9999 from becoming 2.
    const qint64 x2 = !x2Stocke.isNull()
                          ? x2Stocke.toLongLong()
                          : std::llround(ligne.value(QStringLiteral("quantite")).toDouble() * 2);
    const QVariant nomStocke = ligne.value(QStringLiteral("nomProduit"));
    const QString nom = nomStocke.isNull() ? QStringLiteral("Produit") : nomStocke.toString().trimmed();
    // A NULL product id was read as 0 above and is caught here with a quantity below half a unit.
    // One such line stops the whole cancellation, as the stock could not be given back in full.
    if (produitId < 1 || x2 < 1)
        throw VenteException(
            QStringLiteral("Un détail de la vente %1 est invalide.").arg(annulation.reference));

    const auto produit =
        txn.firstRow(QStringLiteral("SELECT id, stock, stockX2, syncId FROM produits WHERE "
                                    "id = ? AND entrepriseId = ? AND etablissementId = ? LIMIT 1"),
                     {produitId, contexte.entrepriseId, contexte.etablissementId});
    if (!produit)
        throw VenteException(
            QStringLiteral(
                "Le produit %1 est introuvable. La vente ne peut pas être annulée automatiquement.")
                .arg(nom));

    ChangementStockProduit changement;
    changement.produitId = produitId;
    changement.lu =
        StockProduitLu{produit->value(QStringLiteral("stock")), produit->value(QStringLiteral("stockX2"))};
    changement.variationX2 = x2;
    // Goods coming back raise the stock, so there is no sufficiency to ask for, even when the
    // stored figure is below zero.
    changement.garde = GardeStock::Aucune;
    MouvementStock& mouvement = changement.mouvement;
    mouvement.produitNom = nom;
    mouvement.typeMouvement = QStringLiteral("vente");
    mouvement.dateMouvement = annulation.dateAnnulation;
    mouvement.dateCreation = annulation.dateAnnulation;
    mouvement.reference = annulation.reference;
    mouvement.sourceType = QStringLiteral("vente");
    mouvement.sourceId = annulation.venteId;
    mouvement.motif = QStringLiteral("Annulation de vente");
    mouvement.observation = annulation.raison;
    mouvement.utilisateur = annulation.auteur.nom;
    mouvement.annule = false;
    if (!m_stock.appliquerDansTransaction(txn, contexte.entrepriseId, contexte.etablissementId, changement))
        throw VenteException(QStringLiteral("Impossible de restaurer le stock de %1.").arg(nom));

    // Migrated sales ("HIST-") name products and lots that never had an identifier: they get
    // the same stable one a sale gives them, so that the event can travel.
    m_outbox.syncIdAuPremierEnvoi(txn, RangeeSyncId::Produit, produitId,
                                  produit->value(QStringLiteral("syncId")), contexte.entrepriseId,
                                  contexte.etablissementId, FormeSyncId::Heritee);
    for (const auto& lot : m_lotService.lotsConsommesParLigneDansTransaction(
             txn, ligne.value(QStringLiteral("id")).toLongLong()))
        m_outbox.syncIdAuPremierEnvoi(txn, RangeeSyncId::Lot, lot.lotId, lot.syncId, contexte.entrepriseId,
                                      contexte.etablissementId, FormeSyncId::Heritee);
}

// Pays back what the register received for this sale, taken from its newest incoming entry and not
// from the sale's total. With a mode that does not feed the register, without a reference to
// search by, or without an entry, montantRembourse stays 0, and that is what the event and the
// audit entry then report.
void VenteService::rembourser(DatabaseExecutor& txn, const Contexte& contexte,
                              AnnulationEnCours& annulation) {
    if (!ModesPaiement::alimenteCaissePhysique(annulation.mode) || annulation.reference.isEmpty())
        return;
    const auto montant = txn.scalar(
        QStringLiteral(
            "SELECT montant FROM mouvements_caisse WHERE reference = ? AND origine = ? AND type = ? "
            "AND entrepriseId = ? AND etablissementId = ? ORDER BY id DESC LIMIT 1"),
        {annulation.reference, OriginesMouvementCaisse::vente, TypesMouvementCaisse::entree,
         contexte.entrepriseId, contexte.etablissementId});
    if (montant)
        annulation.montantRembourse = montant->isNull() ? 0.0 : montant->toDouble();
    if (annulation.montantRembourse > 0.0)
        m_caisseService.insererMouvementDansTransactionPourContexte(
            txn, contexte.entrepriseId, contexte.etablissementId,
            QStringLiteral("Annulation de la vente ") + annulation.reference, OriginesMouvementCaisse::vente,
            annulation.reference, TypesMouvementCaisse::sortie, annulation.montantRembourse,
            annulation.auteur.id, annulation.auteur.nom);
}

// The condition on the status repeats the check of lireVenteAnnulable at the moment of writing.
// Unless exactly one row changes, the cancellation throws, and the stock, lots and refund written
// before it are undone as well.
void VenteService::marquerAnnulee(DatabaseExecutor& txn, const Contexte& contexte,
                                  const AnnulationEnCours& annulation) {
    if (txn.rawUpdate(
            QStringLiteral("UPDATE ventes_groupes SET statut = ?, dateAnnulation = ? WHERE id = ? AND "
                           "entrepriseId = ? AND etablissementId = ? AND "
                           "COALESCE(statut, 'VALIDE') <> 'ANNULEE'"),
            {VenteGroupe::statutAnnulee, annulation.dateAnnulation, annulation.venteId, contexte.entrepriseId,
             contexte.etablissementId}) != 1)
        throw VenteException(QStringLiteral("La vente a déjà été annulée ou son état a changé."));
}

void VenteService::annulerCreance(DatabaseExecutor& txn, const AnnulationEnCours& annulation) {
    // The unpaid receivable of a credit sale goes with it, so that nobody is asked to pay
    // for goods that came back.
    const auto& creance = annulation.creance;
    // A sale without a receivable passes straight through. Otherwise the update holds only if the
    // status and the paid amount are still those read at the start; a payment made in between
    // leaves no matching row and stops the cancellation.
    if (creance &&
        txn.rawUpdate(
            QStringLiteral("UPDATE creances_clients SET statut = ?, dateAnnulation = ?, "
                           "motifAnnulation = ?, utilisateurAnnulation = ? WHERE id = ? AND statut = ? "
                           "AND montantPaye = ?"),
            {StatutsCreance::annulee, annulation.dateAnnulation, annulation.raison, annulation.auteur.nom,
             creance->value(QStringLiteral("id")), creance->value(QStringLiteral("statut")),
             creance->value(QStringLiteral("montantPaye"))}) != 1)
        throw VenteException(messageCreanceAvecPaiements());
}

// The event's id is derived from the reference and the microseconds of the cancellation. The
// content is gathered through the same transaction, so this has to come after
// remettreLigneEnStock, which gives products and lots the identifiers they may lack.
void VenteService::publierAnnulation(DatabaseExecutor& txn, const Contexte& contexte,
                                     const AnnulationEnCours& annulation) {
    const QString idAnnulation = AgregatVente::idAnnulation(annulation.reference, annulation.micros);
    AgregatVente::publier(txn, m_journalAgregats,
                          AgregatVente::payloadAnnulation(txn, annulation.venteId, idAnnulation,
                                                          annulation.dateAnnulation,
                                                          annulation.montantRembourse),
                          contexte.entrepriseId, contexte.etablissementId);
}

// The earlier status can be written as valid without reading it, since lireVenteAnnulable refuses
// a sale already cancelled. The refunded amount is in the new state, so this follows rembourser.
void VenteService::journaliserAnnulation(DatabaseExecutor& txn, const AnnulationEnCours& annulation) {
    m_journalAudit.enregistrerDansTransaction(
        txn, QStringLiteral("annulation"), QStringLiteral("Annulation de la vente ") + annulation.reference,
        QStringLiteral("ventes"),
        DetailsEntreeAudit{QStringLiteral("vente"), annulation.venteId,
                           QVariantMap{{QStringLiteral("statut"), VenteGroupe::statutValide},
                                       {QStringLiteral("reference"), annulation.reference}},
                           QVariantMap{{QStringLiteral("statut"), VenteGroupe::statutAnnulee},
                                       {QStringLiteral("dateAnnulation"), annulation.dateAnnulation},
                                       {QStringLiteral("motif"), annulation.raison},
                                       {QStringLiteral("montantRembourse"), annulation.montantRembourse}}});
}

// Cancelled sales are left out. COALESCE keeps those with a NULL status in the count, because in
// SQL comparing NULL with 'ANNULEE' is not true and would drop them.
qint64 VenteService::compterVentes() {
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    return db
        ->scalar(QStringLiteral("SELECT COUNT(*) AS total FROM ventes_groupes WHERE entrepriseId = ? AND "
                                "etablissementId = ? AND COALESCE(statut, 'VALIDE') != 'ANNULEE'"),
                 {entrepriseId, etablissementId})
        .value_or(0)
        .toLongLong();
}

// Without a limit the whole history is read, newest first, cancelled sales included.
QList<VenteGroupe> VenteService::recupererHistoriqueVentes(std::optional<int> limite) {
    static const QString historique =
        colonnesEntete +
        QStringLiteral("WHERE entrepriseId = ? AND etablissementId = ? ORDER BY dateVente DESC, id DESC");
    static const QString plusRecentes = historique + QStringLiteral(" LIMIT ?");
    auto db = m_databaseHelper.database();
    // The home page reads the newest sales at every visit: the pair is resolved once per
    // state of the data, not once per read.
    return m_contexte.lireAvecIds(*db, [&](qint64 entrepriseId, qint64 etablissementId) {
        QVariantList arguments{entrepriseId, etablissementId};
        QList<VenteGroupe> ventes;
        if (limite) {
            // A negative limit becomes 0 and gives an empty list. The space set aside in advance
            // stops at 100 rows, so a very large limit costs no memory until the rows are there.
            arguments << qMax(0, *limite);
            ventes.reserve(qBound(0, *limite, 100));
        }
        db->rawQueryEach(limite ? plusRecentes : historique, arguments,
                         [&](const SqlRowView& ligne) { ventes << enteteDepuisLigne(ligne); });
        return ventes;
    });
}

// There is no condition on the status: cancelled sales are in the list too, and each header
// carries its status so that a page can mark them.
QList<VenteGroupe> VenteService::recupererHistoriqueVentesClient(qint64 clientId) {
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    QList<VenteGroupe> ventes;
    db->rawQueryEach(colonnesEntete +
                         QStringLiteral("WHERE clientId = ? AND entrepriseId = ? AND etablissementId = "
                                        "? ORDER BY dateVente DESC, id DESC"),
                     {clientId, entrepriseId, etablissementId},
                     [&](const SqlRowView& ligne) { ventes << enteteDepuisLigne(ligne); });
    return ventes;
}

PageVentes VenteService::recupererPageVentes(int taille, const std::optional<CurseurVente>& apres) {
    // At least one row a page. With a limit of 0, a single row read would be removed below, and
    // last() would then be called on an empty list.
    const int limite = qMax(1, taille);
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    // The row-value comparison walks the (context, dateVente, id) index backwards from the
    // cursor, whatever the page's depth.
    QString sql = colonnesEntete + QStringLiteral("WHERE entrepriseId = ? AND etablissementId = ?");
    QVariantList arguments{entrepriseId, etablissementId};
    if (apres) {
        // Follows the same two columns as the ORDER BY. After a cursor with date D and id 12, a
        // sale of date D with id 11 comes next and 12 itself does not come again; the id settles
        // equal dates, so no sale is lost or repeated between two pages.
        sql += QStringLiteral(" AND (dateVente, id) < (?, ?)");
        arguments << apres->dateVente << apres->id;
    }
    sql += QStringLiteral(" ORDER BY dateVente DESC, id DESC LIMIT ?");
    // The extra row tells whether another page follows, without a count. For a page of 50, a 51st
    // row is dropped and the 50th becomes the cursor; with 50 rows or fewer suivant stays empty,
    // which the page takes for the end.
    arguments << limite + 1;
    PageVentes page;
    db->rawQueryEach(sql, arguments,
                     [&](const SqlRowView& ligne) { page.ventes << enteteDepuisLigne(ligne); });
    if (page.ventes.size() > limite) {
        page.ventes.removeLast();
        page.suivant = CurseurVente{page.ventes.last().dateVente, page.ventes.last().id.value_or(0)};
    }
    return page;
}

// An unknown id and a sale of another establishment give the same empty result.
std::optional<VenteGroupe> VenteService::recupererVente(qint64 venteId) {
    static const QString parId =
        colonnesEntete + QStringLiteral("WHERE id = ? AND entrepriseId = ? AND etablissementId = ? LIMIT 1");
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    std::optional<VenteGroupe> lue;
    db->rawQueryEach(parId, {venteId, entrepriseId, etablissementId},
                     [&](const SqlRowView& ligne) { lue = enteteDepuisLigne(ligne); });
    return lue;
}

// The query of relireVente on an access of its own, for use outside a recording. The reference is
// compared as given, whereas preparerVente trims it before storing.
std::optional<VenteGroupe> VenteService::recupererVenteParReference(const QString& reference) {
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    std::optional<VenteGroupe> lue;
    db->rawQueryEach(selectVenteParReference, {reference, entrepriseId, etablissementId},
                     [&](const SqlRowView& ligne) { lue = enteteDepuisLigne(ligne); });
    return lue;
}

// The inner join ties the lines to a sale of the active establishment, so another establishment's
// id gives an empty list. The left join keeps a line whose product no longer exists, with
// suiviLots at 0.
QList<DetailVente> VenteService::recupererDetailsVente(qint64 venteId) {
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    QList<DetailVente> details;
    for (const auto& ligne : db->rawQuery(
             QStringLiteral(
                 "SELECT d.*, COALESCE(p.suiviLots, 0) AS suiviLots FROM details_ventes d "
                 "INNER JOIN ventes_groupes v ON v.id = d.venteId "
                 "LEFT JOIN produits p ON p.id = d.produitId "
                 "WHERE d.venteId = ? AND v.entrepriseId = ? AND v.etablissementId = ? ORDER BY d.id ASC"),
             {venteId, entrepriseId, etablissementId}))
        details << DetailVente::fromMap(ligne);
    return details;
}

QList<DetailVenteLot> VenteService::recupererLotsConsommesVente(qint64 venteId) {
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    QList<DetailVenteLot> lots;
    for (const auto& ligne : m_lotService.lireConsommationsVente(*db, venteId, entrepriseId, etablissementId))
        lots << DetailVenteLot::fromMap(ligne);
    return lots;
}

// Returns one sentence for each lot the cart would draw on that expires soon. A line without a
// product id is passed over, while a product that is no longer stored is refused with an
// exception. Products without lot tracking are skipped.
QStringList VenteService::recupererAvertissementsPeremptionProche(const QList<LignePanier>& lignes) {
    QStringList avertissements;
    if (lignes.isEmpty())
        return avertissements;
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    const QDate aujourdhui = m_horloge.aujourdhui();
    for (const auto& ligne : lignes) {
        if (!ligne.produit.id)
            continue;
        const auto produit =
            db->firstRow(QStringLiteral("SELECT nom, suiviLots FROM produits WHERE id = ? AND "
                                        "entrepriseId = ? AND etablissementId = ? LIMIT 1"),
                         {*ligne.produit.id, entrepriseId, etablissementId});
        if (!produit)
            throw VenteException(ligne.produit.nom + QStringLiteral(" n’existe plus."));
        if (produit->value(QStringLiteral("suiviLots")).toLongLong() != 1)
            continue;
        const QVariant nomLu = produit->value(QStringLiteral("nom"));
        const QString nom = nomLu.isNull() ? ligne.produit.nom : nomLu.toString();
        // Lots are picked as for a sale, by the line's manual choice or by FEFO, so the warnings
        // name those lots rather than all the lots of the product.
        for (const auto& allocation : choisirLots(*db, ligne, nom)) {
            if (!allocation.datePeremption)
                continue;
            const qint64 jours = aujourdhui.daysTo(allocation.datePeremption->date());
            // The window runs from today to 29 days ahead: 0 reads "aujourd’hui" and 29 "dans 29
            // jour(s)". A lot with 30 days or more left, or whose date has passed, gives no
            // warning here.
            if (jours < 0 || jours > 29)
                continue;
            avertissements << QStringLiteral("Le lot %1 du produit %2 expire %3.")
                                  .arg(allocation.numeroLot.trimmed(), nom,
                                       jours == 0 ? QStringLiteral("aujourd’hui")
                                                  : QStringLiteral("dans %1 jour(s)").arg(jours));
        }
    }
    return avertissements;
}

} // namespace zelvan
