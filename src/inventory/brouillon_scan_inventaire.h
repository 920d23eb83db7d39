#pragma once

#include "catalogue/produit.h"
#include "inventory/detail_inventaire.h"
#include "inventory/inventaire_scan_continu_controller.h"

#include <QHash>
#include <QList>
#include <utility>

namespace zelvan {

class InventaireService;

// One change of a line of the page's copy of the draft: `avant` none for a line added,
// `apres` none for a line removed.
struct ChangementLigneBrouillon {
    std::optional<DetailInventaire> avant;
    std::optional<DetailInventaire> apres;
};

// The counting page's side of continuous counting: the four operations the controller is
// given, over the service and the page's copy of the draft's lines. They write through the
// service and keep the copy in step without reading the draft again. Run one scan at a time,
// on the thread that owns the service's connection.
class BrouillonScanInventaire {
public:
    BrouillonScanInventaire(InventaireService& inventaires, qint64 inventaireId);

    void setLignes(QList<DetailInventaire> lignes) {
        m_lignes = std::move(lignes);
        m_changements.clear();
    }
    const QList<DetailInventaire>& lignes() const { return m_lignes; }
    // The changes made to the lines since the last call, in their order: the page applies
    // them to its own lines rather than taking the whole list again after each scan.
    QList<ChangementLigneBrouillon> prendreChangements() { return std::exchange(m_changements, {}); }
    // The products a count may be corrected for: the active ones of the last load. The list
    // is shared, not copied; it is indexed by id at the first correction, on the thread that
    // runs it, so that a page of 100 000 products pays nothing for it until then.
    void setProduitsActifs(QList<Produit> produits);

    std::optional<DetailInventaire> retrouverLigne(qint64 produitId) const;
    MutationInventaireScan appliquerScan(const Produit& produit);
    // Removes a line the scan created, clears the count of a line that was not counted before
    // (so that it is not written off at the closing), else writes the count back.
    void annulerScan(const MutationInventaireScan& mutation);
    MutationInventaireScan corrigerScan(qint64 produitId, double quantite, const QString& observation);

    InventaireScanContinuController::Rappels rappels();

private:
    qsizetype indexDe(qint64 produitId) const;
    void remplacerCompte(qsizetype index, std::optional<double> compte,
                         std::optional<std::optional<QString>> observation = std::nullopt);

    InventaireService& m_inventaires;
    qint64 m_inventaireId;
    QList<DetailInventaire> m_lignes;
    const Produit* produitActif(qint64 produitId);

    QList<Produit> m_produitsActifs;
    // Rank in m_produitsActifs by id, built when a correction first needs it.
    QHash<qint64, qsizetype> m_rangsProduits;
    QList<ChangementLigneBrouillon> m_changements;
};

} // namespace zelvan
