#pragma once

#include "core/database_executor.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace zelvan {

// What must still hold when a lot's quantity is written. Every write keeps the lot at or
// above zero whatever the guard: a withdrawal the lot no longer covers matches no row.
enum class GardeLot {
    // The lot holds what is withdrawn at the moment of writing (a sale, a purchase entry
    // or a sale's cancellation, which only add).
    Suffisant,
    // The stored quantity is still the one read: the change was computed from it (an
    // adjustment, a loss).
    InchangeDepuisLecture,
};

// What a purchase or a goods receipt also writes on the lot it adds to: its new purchase
// price, and the dates and supplier it gives (an absent one keeps what the lot holds).
struct EntreeSurLot {
    double prixAchat = 0.0;
    QVariant dateFabrication;
    QVariant datePeremption;
    QVariant fournisseurId;
};

// One change of one lot's quantity.
struct ChangementLot {
    qint64 lotId = 0;
    // When given, the lot must also belong to this product.
    std::optional<qint64> produitId;
    // `quantiteDisponible` as read in the same transaction: the change's "before".
    QVariant quantiteLue;
    // The lot's expiry date once written: with the new quantity it gives the status.
    std::optional<QDateTime> datePeremption;
    // Half units, signed. Zero writes the lot back on the grid of half units (a quantity an
    // older version left at 2.3 becomes 2.5) and refreshes its status.
    qint64 variationX2 = 0;
    GardeLot garde = GardeLot::Suffisant;
    // False for a product counted in whole units: an odd number of half units is refused
    // before anything is written. The caller that checked its lines itself says true.
    bool demiUnitesAdmises = false;
    // The moment of the status rule, and `dateModification` as its local text.
    QDateTime instant;
    QString horodatage;
    std::optional<EntreeSurLot> entree;
};

// A lot as one change left it, computed from the quantity read.
struct LotApresChangement {
    qint64 avantX2 = 0;
    qint64 apresX2 = 0;
    double quantite = 0.0;
    QString statut;
};

// A lot as its creation stores it. The texts are the ones the caller also hands on (its
// outbox payload, its read back), so they are taken as given.
struct NouveauLot {
    QVariant syncId;
    qint64 produitId = 0;
    QString numeroLot;
    double quantite = 0.0;
    QVariant dateEntree;
    QVariant dateFabrication;
    std::optional<QDateTime> datePeremption;
    double prixAchat = 0.0;
    QVariant fournisseurId;
    QVariant dateCreation;
    QVariant dateModification;
    qint64 entrepriseId = 0;
    qint64 etablissementId = 0;
    // The moment of the status rule.
    QDateTime instant;
};

// The one writer of `lots.quantiteDisponible`, `quantiteDisponibleX2` and `statut`: the
// creation of a lot, every change of its quantity (sale, cancellation, purchase and
// receipt entry, adjustment, loss) and every refresh of its stored status come here, inside
// the caller's transaction, with the guard it needs. Both quantity columns move together in
// half units, from the stored quantity rather than from the caller's figure, and the status
// is the rule of `StatutsLot` for the new quantity: "epuise" once nothing is left. Like the
// product's stock primitive it checks no permission and writes no journal: the calling
// operation holds its own rights, movement and outbox event.
class MouvementLot {
public:
    // In the caller's transaction and pair. Returns the lot as written, or nothing when the
    // guard held the write back or the lot is not in the pair (or not of the product given):
    // then nothing was written, and the caller refuses with its own message. An odd number
    // of half units where they are not admitted is a LotException.
    [[nodiscard]] std::optional<LotApresChangement>
    appliquerDansTransaction(DatabaseExecutor& transaction, qint64 entrepriseId, qint64 etablissementId,
                             const ChangementLot& changement) const;

    // Sets the lot to `cibleX2` half units (the figure another device holds), in the caller's
    // transaction and pair: the lot is read here and the difference written as one change
    // guarded by the quantity read, so the status follows the rule as for any change. A
    // difference of zero still refreshes the status. None when the lot is not in the pair (or
    // not of the product given); a target below 0 is an argument error.
    [[nodiscard]] std::optional<LotApresChangement>
    fixerDansTransaction(DatabaseExecutor& transaction, qint64 entrepriseId, qint64 etablissementId,
                         qint64 lotId, std::optional<qint64> produitId, qint64 cibleX2,
                         const QDateTime& instant, const QString& horodatage) const;

    // Inserts the lot with its status for the quantity; an empty lot keeps no half-unit
    // twin, so that readers fall back to twice the decimal column. Returns its id; a lot
    // number the product already holds fails as the database's unique violation.
    qint64 creerDansTransaction(DatabaseExecutor& transaction, const NouveauLot& lot) const;

    // Writes a lot's own fields (its product, number, dates and price) as another device
    // recorded them, in the caller's transaction and pair; its quantity and status are left to
    // the changes above.
    void reprendreChampsDansTransaction(DatabaseExecutor& transaction, qint64 entrepriseId,
                                        qint64 etablissementId, qint64 lotId, qint64 produitId,
                                        const QVariant& numeroLot, const QVariant& dateEntree,
                                        const QVariant& dateFabrication, const QVariant& datePeremption,
                                        const QVariant& prixAchat) const;

    // Stores the status a reader computed for one lot it read, with `horodatage` as its
    // modification.
    void fixerStatutDansTransaction(DatabaseExecutor& transaction, qint64 lotId, qint64 entrepriseId,
                                    qint64 etablissementId, const QString& statut,
                                    const QString& horodatage) const;

    // Stores the status of `StatutsLot` at `instant` on every lot of the pair (of one product
    // when given) whose stored status differs. Returns how many changed.
    int rafraichirStatutsDansTransaction(DatabaseExecutor& transaction, qint64 entrepriseId,
                                         qint64 etablissementId, std::optional<qint64> produitId,
                                         const QDateTime& instant) const;

    // The text of every statement that writes the columns it owns, for the checks that
    // watch who writes them.
    static const QStringList& instructions();
};

} // namespace zelvan
