/*
 * Supplies the fixed motives for each receipt type and translates a stored motive for display. The
 * French text is the key throughout: a motive picked from a list of `pour` is later looked up by
 * `libelle` in the English table. The tables are built on first use and never change after.
 */
#include "cash/motifs_recu_caisse.h"

#include "cash/recu_caisse.h"

#include <QHash>

namespace zelvan {

namespace {

// The keys must match the texts in `pour` character for character, accents included. A motive
// added to a list there needs its entry here, or it keeps its French text in English.
const QHash<QString, QString>& anglais() {
    static const QHash<QString, QString> libelles{
        {QStringLiteral("Apport de caisse"), QStringLiteral("cash contribution")},
        {QStringLiteral("Apport du propriétaire"), QStringLiteral("owner contribution")},
        {QStringLiteral("Remboursement reçu"), QStringLiteral("refund received")},
        {QStringLiteral("Recette diverse"), QStringLiteral("miscellaneous income")},
        {QStringLiteral("Transfert entrant"), QStringLiteral("incoming transfer")},
        {QStringLiteral("Régularisation positive"), QStringLiteral("positive regularization")},
        {QStringLiteral("Autre"), QStringLiteral("Other")},
        {QStringLiteral("Transport"), QStringLiteral("Transport")},
        {QStringLiteral("Entretien"), QStringLiteral("Maintenance")},
        {QStringLiteral("Fournitures"), QStringLiteral("Supplies")},
        {QStringLiteral("Communication"), QStringLiteral("Communication")},
        {QStringLiteral("Retrait du propriétaire"), QStringLiteral("owner withdrawal")},
        {QStringLiteral("Dépense administrative"), QStringLiteral("administrative expense")},
        {QStringLiteral("Transfert sortant"), QStringLiteral("outgoing transfer")},
        {QStringLiteral("Régularisation négative"), QStringLiteral("negative regularization")},
    };
    return libelles;
}

} // namespace

// The returned reference points to a static list that lives until the program ends, so a caller
// may hold on to it.
const QStringList& MotifsRecuCaisse::pour(const QString& typeRecu) {
    static const QStringList entrees{QStringLiteral("Apport de caisse"),
                                     QStringLiteral("Apport du propriétaire"),
                                     QStringLiteral("Remboursement reçu"),
                                     QStringLiteral("Recette diverse"),
                                     QStringLiteral("Transfert entrant"),
                                     QStringLiteral("Régularisation positive"),
                                     QStringLiteral("Autre")};
    static const QStringList sorties{QStringLiteral("Transport"),
                                     QStringLiteral("Entretien"),
                                     QStringLiteral("Fournitures"),
                                     QStringLiteral("Communication"),
                                     QStringLiteral("Retrait du propriétaire"),
                                     QStringLiteral("Dépense administrative"),
                                     QStringLiteral("Transfert sortant"),
                                     QStringLiteral("Régularisation négative"),
                                     QStringLiteral("Autre")};
    // Only the exact "ENTREE" selects the first list; any other text, an empty one included, gets
    // the outgoing motives.
    return typeRecu == RecuCaisse::entree ? entrees : sorties;
}

QString MotifsRecuCaisse::libelle(const QString& motif, bool francais) {
    if (francais)
        return motif;
    // The motive is also the fallback, so a free text such as "Loyer" comes back as it is, while
    // "Entretien" gives "Maintenance".
    return anglais().value(motif, motif);
}

} // namespace zelvan
