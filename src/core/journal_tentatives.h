#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace zelvan {

// The write of money in flight: what a restarted program needs to tell the user what became
// of it after a death (power cut, kill) in the middle of its commit.
struct TentativeEnVol {
    // What is being recorded: one of the codes below.
    QString operation;
    // The key fixed before the first attempt (the sale's, purchase's or payment's reference),
    // by which the stored row is looked up.
    QString cle;
    double total = 0.0;
    // Articles of a sale or a purchase; 0 for a payment.
    qint64 articles = 0;

    static inline const QString vente = QStringLiteral("vente");
    static inline const QString achat = QStringLiteral("achat");
    static inline const QString paiementCreance = QStringLiteral("paiement_creance");
    static inline const QString acompte = QStringLiteral("acompte");
    static inline const QString remboursement = QStringLiteral("remboursement");
};

// A small journal beside the database: the file "tentatives" of the data folder, a few fixed
// slots of one disk sector each. An attempt's entry is written into a free slot before its
// commit, and the slot is emptied once the outcome is known (stored, refused, failed). An entry
// found at start names an attempt whose process died before it could learn the outcome.
//
// The entry is not flushed: a killed process leaves it with the system, which writes it out
// later, while a power cut may take it. What must survive a power cut, that a write was stored,
// goes with the write itself (PreuvesTentatives); the journal adds what became of an attempt
// that was not stored, which a new attempt can always redo. A flush of its own before every sale
// cost as much as the sale's commit.
//
// Each entry carries its length and a checksum, so that a slot the disk cut short reads as
// unreadable rather than as another attempt. The file is made once at its full size, so that
// writing a slot in place changes no file-system metadata.
class JournalTentatives {
public:
    static constexpr int emplacements = 8;
    static constexpr int tailleEmplacement = 512;

    explicit JournalTentatives(const QString& dossierDonnees);
    // The journal of the data folder that holds `cheminBase`.
    static JournalTentatives pourBase(const QString& cheminBase);

    // The slot the entry went into, not flushed; none when it could not be written (no free
    // slot, a disk failure): the write goes on without it.
    std::optional<int> ecrire(const TentativeEnVol& tentative);
    // Empties the slot, not flushed either: a slot that comes back full after a power cut is
    // looked up again at the next start, which its outcome allows for.
    void retirer(int emplacement);

    // One slot that holds something: an attempt, or nothing readable.
    struct Entree {
        int emplacement = 0;
        std::optional<TentativeEnVol> tentative;
    };
    // Every slot that is not empty, in their order.
    QList<Entree> entrees() const;

    // True for a slot this process wrote and has not emptied: an attempt still in flight.
    bool enVolIci(int emplacement) const;

    QString fichier() const { return m_fichier; }

private:
    QString m_fichier;
};

} // namespace zelvan
