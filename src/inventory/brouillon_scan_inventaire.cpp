/*
 * Applies a scan to a draft line, undoes it or corrects its count. Each step goes to the service
 * before the matching edit of m_lignes, so a service call that throws leaves no trace of its own
 * step in the copy. Edits of the copy are also queued in m_changements for prendreChangements. The
 * mutation that appliquerScan and corrigerScan return carries what annulerScan needs to go back.
 */
#include "inventory/brouillon_scan_inventaire.h"

#include "core/langue_active.h"
#include "core/zelvan_exception.h"
#include "inventory/inventaire_service.h"

namespace zelvan {

BrouillonScanInventaire::BrouillonScanInventaire(InventaireService& inventaires, qint64 inventaireId)
    : m_inventaires(inventaires), m_inventaireId(inventaireId) {}

// The index holds positions in the old list, so it is dropped with it: a kept rank could name
// another product or run past the end.
void BrouillonScanInventaire::setProduitsActifs(QList<Produit> produits) {
    m_produitsActifs = std::move(produits);
    m_rangsProduits.clear();
}

// The pointer leads into m_produitsActifs and is good only until the next setProduitsActifs. An
// empty index means not built yet, so a list with no active product is walked again at each call.
const Produit* BrouillonScanInventaire::produitActif(qint64 produitId) {
    if (m_rangsProduits.isEmpty()) {
        m_rangsProduits.reserve(m_produitsActifs.size());
        for (qsizetype i = 0; i < m_produitsActifs.size(); ++i) {
            const Produit& p = m_produitsActifs.at(i);
            if (p.id && p.actif)
                m_rangsProduits.insert(*p.id, i);
        }
    }
    const auto rang = m_rangsProduits.constFind(produitId);
    return rang == m_rangsProduits.constEnd() ? nullptr : &m_produitsActifs.at(*rang);
}

qsizetype BrouillonScanInventaire::indexDe(qint64 produitId) const {
    for (qsizetype i = 0; i < m_lignes.size(); ++i) {
        if (m_lignes.at(i).produitId == produitId) {
            return i;
        }
    }
    return -1;
}

std::optional<DetailInventaire> BrouillonScanInventaire::retrouverLigne(qint64 produitId) const {
    const qsizetype i = indexDe(produitId);
    return i < 0 ? std::nullopt : std::optional(m_lignes.at(i));
}

// `index` must be a valid rank. The outer optional of `observation` says whether to touch the
// note, the inner one what to put there, none included. With a theoretical stock of 10, a count of
// 7 gives a difference of -3, and no count gives none.
void BrouillonScanInventaire::remplacerCompte(qsizetype index, std::optional<double> compte,
                                              std::optional<std::optional<QString>> observation) {
    const DetailInventaire& l = m_lignes.at(index);
    DetailInventaire nouvelle = l;
    nouvelle.stockPhysique = compte;
    nouvelle.ecart = compte ? std::optional(*compte - l.stockTheorique) : std::nullopt;
    nouvelle.dateModification = QDateTime::currentDateTime();
    if (observation)
        nouvelle.observation = *observation;
    // `l` refers to the element itself, so the pair is recorded before the assignment below
    // overwrites it.
    m_changements.append({l, nouvelle});
    m_lignes[index] = std::move(nouvelle);
}

MutationInventaireScan BrouillonScanInventaire::appliquerScan(const Produit& produit) {
    const qint64 produitId = produit.id.value_or(0);
    qsizetype i = indexDe(produitId);
    const bool creee = i < 0;
    if (creee) {
        m_lignes.append(m_inventaires.ajouterProduit(m_inventaireId, produit));
        i = m_lignes.size() - 1;
        // Queued before the count is written: if modifierComptage throws, the line already added
        // still reaches the page.
        m_changements.append({std::nullopt, m_lignes.at(i)});
    }
    // Bound only after the append, which may move the elements.
    const DetailInventaire& ligne = m_lignes.at(i);
    const bool etaitCompte = ligne.stockPhysique.has_value();
    // No count starts from 0, so a first scan gives 1; etaitCompte tells it from a line counted at
    // 0.
    const double avant = ligne.stockPhysique.value_or(0);
    m_inventaires.modifierComptage(*ligne.id, avant + 1, ligne.observation);
    remplacerCompte(i, avant + 1);
    return {*m_lignes.at(i).id, produit, avant, avant + 1, creee, etaitCompte};
}

void BrouillonScanInventaire::annulerScan(const MutationInventaireScan& mutation) {
    // A line gone from the copy gives -1: the service is still called with the mutation's line id,
    // and only the copy is left alone.
    const qsizetype i = indexDe(mutation.produit.id.value_or(0));
    if (mutation.ligneCreee && mutation.quantiteAvant == 0) {
        m_inventaires.supprimerProduit(mutation.ligneId, m_inventaireId);
        if (i >= 0) {
            m_changements.append({m_lignes.at(i), std::nullopt});
            m_lignes.removeAt(i);
        }
        return;
    }
    if (!mutation.etaitCompte) {
        // Only while the line still holds what the scan left: a count written since stays.
        m_inventaires.effacerComptage(mutation.ligneId, m_inventaireId, mutation.quantiteApres);
        if (i >= 0) {
            remplacerCompte(i, std::nullopt);
        }
        return;
    }
    // The undo concerns the count alone, so the note now in the copy is sent back with it.
    const std::optional<QString> observation = i >= 0 ? m_lignes.at(i).observation : std::nullopt;
    m_inventaires.modifierComptage(mutation.ligneId, mutation.quantiteAvant, observation);
    if (i >= 0) {
        remplacerCompte(i, mutation.quantiteAvant);
    }
}

// Sets the count instead of adding to it: 4 corrected to 10 returns 4 and 10. ligneCreee is false,
// so undoing a correction never removes the line.
MutationInventaireScan BrouillonScanInventaire::corrigerScan(qint64 produitId, double quantite,
                                                             const QString& observation) {
    const qsizetype i = indexDe(produitId);
    const Produit* produit = produitActif(produitId);
    if (i < 0 || !m_lignes.at(i).id || !produit) {
        throw StateError(LangueActive::selon("Cette ligne n’existe plus dans le brouillon.",
                                             "This line no longer exists in the draft."));
    }
    const qint64 ligneId = *m_lignes.at(i).id;
    const bool etaitCompte = m_lignes.at(i).stockPhysique.has_value();
    const double avant = m_lignes.at(i).stockPhysique.value_or(0);
    m_inventaires.modifierComptage(ligneId, quantite, observation);
    remplacerCompte(i, quantite, std::optional<QString>(observation));
    return {ligneId, *produit, avant, quantite, false, etaitCompte};
}

// The callbacks hold `this`, so this object must outlive their use and stay in place.
InventaireScanContinuController::Rappels BrouillonScanInventaire::rappels() {
    return {
        .appliquerScan = [this](const Produit& p) { return appliquerScan(p); },
        .annulerScan = [this](const MutationInventaireScan& m) { annulerScan(m); },
        .corrigerScan = [this](qint64 pid, double q,
                               const QString& note) { return corrigerScan(pid, q, note); },
        .retrouverLigne = [this](qint64 pid) { return retrouverLigne(pid); },
    };
}

} // namespace zelvan
