#pragma once

#include "customers/client.h"
#include "customers/creance_client.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace zelvan {

// The status filters of the receivables list, in the order of its chips.
enum class FiltreCreance { toutes, ouvertes, partielles, soldees, enRetard };

// The figures of the receivables list, over the whole loaded list whatever the filter.
struct ResumeCreances {
    // OUVERTE, PARTIELLE and EN_RETARD.
    int ouvertes = 0;
    // The rest due of those.
    double resteDu = 0.0;
    int enRetard = 0;
};

// The receivables list as the page holds it between two loads: the records, the customers'
// names, and the search keys made once per load (the folded name, the lower-cased
// reference), so that a keystroke folds only what was typed.
class RechercheCreances {
public:
    // `nomManquant` names a receivable whose customer is not in `noms` (customer id → name).
    void charger(const QList<CreanceClient>& creances, const QHash<qint64, QString>& noms,
                 const std::function<QString(qint64)>& nomManquant);

    const QList<CreanceClient>& creances() const { return m_creances; }
    // The customer's name, or the missing customer's text.
    const QString& nomClient(int index) const { return m_noms.at(index); }

    // The indexes of the receivables of the filter whose customer's name contains the folded
    // text, or else whose reference contains it lower-cased; a blank text keeps them all.
    // The loaded order (newest first) is kept.
    QList<int> filtrer(FiltreCreance filtre, const QString& texte) const;
    ResumeCreances resume() const;

    static bool garde(FiltreCreance filtre, const QString& statut);

private:
    // Where a receivable's keys sit in `m_cles`: the folded name, then the reference.
    // Four ints: a keystroke reads sixteen bytes a row besides the keys themselves.
    struct Cles {
        int debut;
        int longueurNom;
        int longueurReference;
        // The one chip that keeps it, made at the load: a keystroke compares no status text.
        FiltreCreance filtre;
    };

    // The one chip that keeps a status (none but "all" for a cancelled one).
    static FiltreCreance filtreDuStatut(const QString& statut);

    QList<CreanceClient> m_creances;
    QStringList m_noms;
    // Every receivable's keys one after the other in one block, in the loaded order: a
    // keystroke walks them as it walks the rows, without a string of its own per key.
    QString m_cles;
    std::vector<Cles> m_positions;
};

} // namespace zelvan
