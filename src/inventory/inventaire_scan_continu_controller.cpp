/*
 * Runs a continuous count: each product found by a scan is written to the draft through the page's
 * callbacks, then recorded in the session's counters, history and journal. A code first passes the
 * check of rights and of the running state, then the product lookup, then the recording. Beside
 * the session, a stack holds the scans that can be undone, newest last, and a count of scans per
 * product gives the number of distinct products. Corrections by hand remove a product's scans from
 * that stack. Listeners hear of changes through `changed`, sometimes more than once for one
 * operation.
 */
#include "inventory/inventaire_scan_continu_controller.h"

#include "catalogue/session_scan_produit_controller.h"
#include "core/argument_invalide_error.h"
#include "core/horloge.h"
#include "core/langue_active.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "core/zelvan_exception.h"

#include <cmath>

namespace zelvan {

namespace {

// Quantities are doubles, and equal amounts reached by different sums may differ in their last
// digits: 0.1 + 0.2 is not exactly 0.3. Anything closer than this counts as the same quantity.
constexpr double toleranceQuantite = 1e-6;

// Newest first, capped: the list is changed in place, so that a full journal takes an entry
// and drops its oldest without copying the others (a list shared with a reader is copied
// once, by the list itself).
template <typename T> void ajouterEnTete(QList<T>& liste, const T& element, int limite) {
    liste.prepend(element);
    while (liste.size() > limite)
        liste.removeLast();
}

} // namespace

// Each copy loses its right to be undone, whatever is passed: copies are made for events that have
// been undone or overtaken by another change. An empty argument leaves its field as it was.
EvenementInventaireScan EvenementInventaireScan::copyWith(std::optional<bool> nouvelAnnule,
                                                          std::optional<QString> nouvelleAnomalie) const {
    EvenementInventaireScan copie = *this;
    if (nouvelAnnule) {
        copie.annule = *nouvelAnnule;
    }
    if (nouvelleAnomalie) {
        copie.anomalie = std::move(nouvelleAnomalie);
    }
    copie.annulable = false;
    return copie;
}

// An empty field in the changes means "keep". The dates and the last scan can therefore be
// replaced here but not cleared.
SessionInventaireScan SessionInventaireScan::copyWith(const Changements& c) const {
    SessionInventaireScan s = *this;
    s.actif = c.actif.value_or(actif);
    s.enPause = c.enPause.value_or(enPause);
    s.nombreScansReussis = c.nombreScansReussis.value_or(nombreScansReussis);
    s.nombreCodesInconnus = c.nombreCodesInconnus.value_or(nombreCodesInconnus);
    s.nombreDoublonsIgnores = c.nombreDoublonsIgnores.value_or(nombreDoublonsIgnores);
    s.nombreProduitsDistincts = c.nombreProduitsDistincts.value_or(nombreProduitsDistincts);
    s.quantiteTotaleComptee = c.quantiteTotaleComptee.value_or(quantiteTotaleComptee);
    if (c.dernierScan) {
        s.dernierScan = c.dernierScan;
    }
    if (c.historique) {
        s.historique = *c.historique;
    }
    if (c.evenements) {
        s.evenements = *c.evenements;
    }
    if (c.dateDebut) {
        s.dateDebut = c.dateDebut;
    }
    if (c.dateDernierScan) {
        s.dateDernierScan = c.dateDernierScan;
    }
    return s;
}

// The scan session, the permissions and the clock are held by reference and must outlive the
// controller.
InventaireScanContinuController::InventaireScanContinuController(SessionScanProduitController& sessionScan,
                                                                 qint64 inventaireId, Rappels rappels,
                                                                 PermissionAuthorizer& permissions,
                                                                 const Horloge& horloge, QObject* parent)
    : QObject(parent), m_sessionScan(sessionScan), m_inventaireId(inventaireId),
      m_rappels(std::move(rappels)), m_permissions(permissions), m_horloge(horloge) {}

QString InventaireScanContinuController::texteAnomalieQuantite() {
    // One text in both languages: the history shows it as the journal recorded it.
    return QStringLiteral("La quantité a été modifiée ensuite ou la ligne n’existe plus.");
}

// Reading a code takes two rights on product codes besides the right to run inventories. Undoing
// and correcting read no code and ask only for the latter.
void InventaireScanContinuController::exigerPermissionsScan() {
    m_permissions.exiger(PermissionsApplication::inventairesExecuter);
    m_permissions.exiger(PermissionsApplication::codesProduitsVoir);
    m_permissions.exiger(PermissionsApplication::codesProduitsUtiliserInventaire);
}

void InventaireScanContinuController::exigerPermissionInventaire() {
    m_permissions.exiger(PermissionsApplication::inventairesExecuter);
}

// The counter keeps two events of the same microsecond apart, and also two events on either side
// of a clock set back. It is returned as well, as a number that grows with each event of this
// controller.
std::pair<QString, qint64> InventaireScanContinuController::nouvelIdEvenement() {
    ++m_compteurEvenements;
    return {QString::number(m_horloge.maintenantMicros()) + QLatin1Char('-') +
                QString::number(m_compteurEvenements),
            m_compteurEvenements};
}

void InventaireScanContinuController::remplacer(const SessionInventaireScan::Changements& c) {
    m_session = m_session.copyWith(c);
    emit changed();
}

// Sends `changed` itself, so the caller's counters should be up to date before this call.
void InventaireScanContinuController::ajouterHistorique(const EntreeHistoriqueScan& entree) {
    m_session.dernierScan = entree;
    m_session.dateDernierScan = entree.date;
    ajouterEnTete(m_session.historique, entree, limiteHistorique);
    emit changed();
}

void InventaireScanContinuController::ajouterEvenement(const EvenementInventaireScan& evenement) {
    ajouterEnTete(m_session.evenements, evenement, limiteHistorique);
    emit changed();
}

// Sends no signal: the callers do so once their other changes are made.
void InventaireScanContinuController::remplacerEvenement(
    const QString& id, const std::function<EvenementInventaireScan(const EvenementInventaireScan&)>& f) {
    // Looked for without touching the list, so that only a change makes it its own.
    const QList<EvenementInventaireScan>& lus = m_session.evenements;
    for (qsizetype i = 0; i < lus.size(); ++i) {
        if (lus.at(i).id == id) {
            m_session.evenements[i] = f(lus.at(i));
        }
    }
}

// Nothing returned means that the lookup may go on. A code read while paused or stopped is still
// recorded: its status matches none of the counters, so it only enters the history and the
// journal, there with the type `erreur`.
std::optional<ResultatScanProduit> InventaireScanContinuController::avantRecherche(const QString& code,
                                                                                   SourceScanProduit source) {
    exigerPermissionsScan();
    if (m_session.actif && !m_session.enPause) {
        return std::nullopt;
    }
    const QString message =
        m_session.actif
            ? LangueActive::selon("Le comptage continu est en pause.", "Continuous counting is paused.")
            : LangueActive::selon("Démarrez le comptage continu.", "Start continuous counting.");
    ResultatScanProduit resultat(code.trimmed(), std::nullopt, StatutScanProduit::enPause, message,
                                 m_horloge.maintenant(), source, false);
    return enregistrerResultat(resultat);
}

ResultatScanProduit InventaireScanContinuController::traiterCode(const QString& code,
                                                                 SourceScanProduit source) {
    // Comes before the lookup, so a paused session or a missing right never reaches the scan
    // session.
    if (auto immediat = avantRecherche(code, source)) {
        return *immediat;
    }
    return enregistrerResultat(m_sessionScan.traiter(code, source));
}

ResultatScanProduit
InventaireScanContinuController::enregistrerResultat(const ResultatScanProduit& resultat) {
    // Duplicates are tested first, so that one whose product was found is neither written nor
    // counted a second time.
    if (resultat.estDoublon) {
        ++m_session.nombreDoublonsIgnores;
    } else if (resultat.statut == StatutScanProduit::trouve && resultat.produit) {
        // A failure of the page's write reaches the caller with nothing recorded.
        const MutationInventaireScan mutation = m_rappels.appliquerScan(*resultat.produit);
        // The callback has returned by now, so the scan is stored before anything is recorded
        // about it.
        const auto [id, numero] = nouvelIdEvenement();
        // The whole mutation is kept, because an undo needs the quantity before the scan as well
        // as the one it left.
        m_annulables.push_back({id, mutation});
        const qint64 produitId = mutation.produit.id.value_or(resultat.produit->id.value_or(0));
        // A product seen for the first time starts from 0. Scanning A, A, then B leaves A at 2 and
        // B at 1: three successful scans, two distinct products.
        m_scansParProduit[produitId] += 1;
        ++m_session.nombreScansReussis;
        m_session.nombreProduitsDistincts = m_scansParProduit.size();
        // Adds one for each scan, whatever the variation of the line; an undo takes the same one
        // away.
        m_session.quantiteTotaleComptee += 1.0;
        const ActionScanProduit action{mutation.ligneCreee ? TypeActionScanProduit::ajoutLigne
                                                           : TypeActionScanProduit::incrementQuantite,
                                       produitId, mutation.quantiteAvant, mutation.quantiteApres};
        // Listeners are called here, before the matching event is in the journal; the second
        // signal comes with that event.
        ajouterHistorique(EntreeHistoriqueScan::depuisResultat(resultat, action, mutation.quantiteApres));
        EvenementInventaireScan e;
        e.id = id;
        e.numero = numero;
        e.inventaireId = m_inventaireId;
        e.produitId = produitId;
        e.ligneId = mutation.ligneId;
        e.produitNom = mutation.produit.nom;
        e.code = resultat.code;
        e.source = resultat.source;
        e.type = mutation.ligneCreee ? TypeEvenementInventaire::ajoutProduit
                                     : TypeEvenementInventaire::incrementScan;
        e.date = resultat.date;
        e.quantiteAvant = mutation.quantiteAvant;
        e.quantiteApres = mutation.quantiteApres;
        e.variation = mutation.quantiteApres - mutation.quantiteAvant;
        // Set for successful scans only. The event shares its id with the entry on the undo stack,
        // which is how the two are matched later.
        e.annulable = true;
        e.message = resultat.message;
        ajouterEvenement(e);
        return resultat;
    } else if (resultat.statut == StatutScanProduit::inconnu) {
        ++m_session.nombreCodesInconnus;
    }
    // Duplicates, unknown codes, refusals and errors end here. No action is passed, since no
    // quantity was changed.
    ajouterHistorique(EntreeHistoriqueScan::depuisResultat(resultat));
    const auto [id, numero] = nouvelIdEvenement();
    EvenementInventaireScan e;
    e.id = id;
    e.numero = numero;
    e.inventaireId = m_inventaireId;
    // A refused product or a duplicate can still be named in the journal; an unknown code has no
    // product to name.
    if (resultat.produit) {
        e.produitId = resultat.produit->id.value_or(0);
        e.produitNom = resultat.produit->nom;
    }
    e.code = resultat.code;
    e.source = resultat.source;
    e.date = resultat.date;
    e.message = resultat.message;
    // Follows the order of the tests above, so that a duplicate gets the same label as its
    // counter. A product reported as found but not supplied falls through to `erreur`.
    if (resultat.estDoublon) {
        e.type = TypeEvenementInventaire::doublonIgnore;
    } else if (resultat.statut == StatutScanProduit::inconnu) {
        e.type = TypeEvenementInventaire::codeInconnu;
    } else if (resultat.statut == StatutScanProduit::refuse) {
        e.type = TypeEvenementInventaire::produitInactif;
    } else {
        e.type = TypeEvenementInventaire::erreur;
    }
    ajouterEvenement(e);
    return resultat;
}

void InventaireScanContinuController::demarrer() {
    exigerPermissionsScan();
    m_sessionScan.reprendre();
    SessionInventaireScan::Changements c{.actif = true, .enPause = false};
    // Only the first start sets the date. Starting again after a stop goes on with the same
    // session, its counters and its journal.
    if (!m_session.dateDebut) {
        c.dateDebut = m_horloge.maintenant();
    }
    remplacer(c);
}

void InventaireScanContinuController::mettreEnPause() {
    if (!m_session.actif) {
        return;
    }
    m_sessionScan.mettreEnPause();
    remplacer({.enPause = true});
}

void InventaireScanContinuController::reprendre() {
    if (!m_session.actif) {
        return;
    }
    m_sessionScan.reprendre();
    remplacer({.enPause = false});
}

// Counters, journal and undo stack stay, and an undo does not ask whether the session is active,
// so the last scan can still be taken back after the stop.
void InventaireScanContinuController::arreter() {
    m_sessionScan.mettreEnPause();
    remplacer({.actif = false, .enPause = false});
}

bool InventaireScanContinuController::rechercheEnCours() const {
    return m_sessionScan.rechercheEnCours();
}

// Names the top of the stack, the one event that `annulerEvenement` accepts.
std::optional<QString> InventaireScanContinuController::idEvenementAnnulable() const {
    if (m_annulables.empty()) {
        return std::nullopt;
    }
    return m_annulables.back().idEvenement;
}

bool InventaireScanContinuController::annulerDernierScan() {
    if (m_annulables.empty()) {
        return false;
    }
    return annulerEvenement(m_annulables.back().idEvenement);
}

// Takes the scan off the stack and writes the reason on its event, without marking it as undone.
// The scan below it then becomes the next candidate.
void InventaireScanContinuController::invaliderEvenement(const QString& id) {
    std::erase_if(m_annulables, [&](const ActionAnnulable& a) { return a.idEvenement == id; });
    remplacerEvenement(id, [](const EvenementInventaireScan& e) {
        return e.copyWith(std::nullopt, texteAnomalieQuantite());
    });
    emit changed();
}

// Undoes only the newest scan, and only if the line still holds what that scan left. For a scan
// that took a line from 4 to 5, a line still at 5 can be undone; one now at 7 was changed since,
// so the event is invalidated and the answer is false.
bool InventaireScanContinuController::annulerEvenement(const QString& id) {
    if (m_annulables.empty() || m_annulables.back().idEvenement != id) {
        return false;
    }
    exigerPermissionInventaire();
    // A copy, as the entry leaves the stack before its values have served for the last time.
    const MutationInventaireScan mutation = m_annulables.back().mutation;
    const qint64 produitId = mutation.produit.id.value_or(0);
    // Asked again from the page rather than trusted from memory, because the line may have been
    // changed or removed since the scan.
    const std::optional<DetailInventaire> ligne = m_rappels.retrouverLigne(produitId);
    if (!ligne || !ligne->stockPhysique ||
        std::abs(*ligne->stockPhysique - mutation.quantiteApres) > toleranceQuantite) {
        invaliderEvenement(id);
        return false;
    }
    m_annulables.pop_back();
    m_rappels.annulerScan(mutation);

    // A product whose last scan is undone leaves the map, which lowers the number of distinct
    // products; a count of 2 simply becomes 1.
    const qint64 reste = m_scansParProduit.value(produitId, 1) - 1;
    if (reste <= 0) {
        m_scansParProduit.remove(produitId);
    } else {
        m_scansParProduit[produitId] = reste;
    }
    const QList<EntreeHistoriqueScan>& historique = m_session.historique;
    for (qsizetype i = 0; i < historique.size(); ++i) {
        if (historique.at(i).action && !historique.at(i).annule) {
            m_session.historique[i] = historique.at(i).copyWith(true);
            break;
        }
    }
    remplacerEvenement(id, [](const EvenementInventaireScan& e) { return e.copyWith(true); });
    m_session.nombreProduitsDistincts = m_scansParProduit.size();
    m_session.quantiteTotaleComptee = std::max(0.0, m_session.quantiteTotaleComptee - 1.0);
    if (!m_session.historique.isEmpty()) {
        // The last scan is a separate copy, so it is taken again from the list to show any entry
        // just marked as undone.
        m_session.dernierScan = m_session.historique.first();
    }

    // The undo is an event of its own, with the quantities swapped: a scan from 4 to 5 gives an
    // undo from 5 to 4, with a variation of -1.
    const auto [nouvelId, numero] = nouvelIdEvenement();
    EvenementInventaireScan annulation;
    annulation.id = nouvelId;
    annulation.numero = numero;
    annulation.inventaireId = m_inventaireId;
    annulation.produitId = produitId;
    annulation.ligneId = mutation.ligneId;
    annulation.produitNom = mutation.produit.nom;
    annulation.source = SourceScanProduit::manuel;
    annulation.type = TypeEvenementInventaire::annulation;
    annulation.date = m_horloge.maintenant();
    annulation.quantiteAvant = mutation.quantiteApres;
    annulation.quantiteApres = mutation.quantiteAvant;
    annulation.variation = mutation.quantiteAvant - mutation.quantiteApres;
    annulation.message = LangueActive::selon("Dernier scan annulé.", "Last scan cancelled.");
    ajouterEvenement(annulation);
    return true;
}

void InventaireScanContinuController::corrigerQuantite(const QString& note, qint64 produitId,
                                                       double nouvelleQuantite) {
    exigerPermissionInventaire();
    // Finiteness needs its own test, since NaN < 0 is false and would pass. Zero is accepted: it
    // means counted, with none found.
    if (!std::isfinite(nouvelleQuantite) || nouvelleQuantite < 0) {
        throw ArgumentInvalideError(
            QStringLiteral("nouvelleQuantite : quantité invalide (%1).").arg(nouvelleQuantite),
            QStringLiteral("nouvelleQuantite"), nouvelleQuantite);
    }
    if (!m_rappels.retrouverLigne(produitId)) {
        throw StateError(QStringLiteral("Cette ligne n’existe plus dans le brouillon."));
    }
    // Called before the journal and the stack are touched, so a failure in the callback leaves
    // both as they were.
    const MutationInventaireScan mutation = m_rappels.corrigerScan(produitId, nouvelleQuantite, note);

    // Removes each scan of this product, not just the newest, as their quantities no longer
    // describe the line. With A, B, A on the stack, correcting A leaves B, which can still be
    // undone.
    std::erase_if(m_annulables,
                  [&](const ActionAnnulable& a) { return a.mutation.produit.id.value_or(0) == produitId; });
    const QList<EvenementInventaireScan>& lus = m_session.evenements;
    for (qsizetype i = 0; i < lus.size(); ++i) {
        // Events already undone or invalidated keep their own state and reason.
        if (lus.at(i).produitId == produitId && lus.at(i).annulable) {
            m_session.evenements[i] =
                lus.at(i).copyWith(std::nullopt, QStringLiteral("Quantité modifiée manuellement ensuite."));
        }
    }

    const auto [id, numero] = nouvelIdEvenement();
    EvenementInventaireScan e;
    e.id = id;
    e.numero = numero;
    e.inventaireId = m_inventaireId;
    e.produitId = produitId;
    e.ligneId = mutation.ligneId;
    e.produitNom = mutation.produit.nom;
    e.source = SourceScanProduit::manuel;
    e.type = TypeEvenementInventaire::modificationManuelle;
    e.date = m_horloge.maintenant();
    e.quantiteAvant = mutation.quantiteAvant;
    e.quantiteApres = mutation.quantiteApres;
    e.variation = mutation.quantiteApres - mutation.quantiteAvant;
    // A note made only of spaces gets the standard sentence, so the event has a message in either
    // case.
    e.message = note.trimmed().isEmpty()
                    ? LangueActive::selon("Quantité corrigée manuellement.", "Quantity corrected manually.")
                    : note.trimmed();
    ajouterEvenement(e);
}

// Empties the stack and clears the flags together: a flag left on would offer an undo that
// `annulerEvenement` refuses. No reason is written on the events, and the counters stay as they
// are.
void InventaireScanContinuController::invaliderAnnulations() {
    m_annulables.clear();
    for (auto& e : m_session.evenements) {
        e.annulable = false;
    }
    emit changed();
}

} // namespace zelvan
