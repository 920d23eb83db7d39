/*
 * Prepares the receivables' search text once per load, then answers each search by scanning it.
 * `charger` appends each folded name and lower-cased reference to `m_cles` and records their place
 * in `m_positions`; `filtrer` prepares the typed text the same way and looks for it in those
 * slices. The records, names and positions are parallel lists, so an index returned by `filtrer`
 * fits all three until the next `charger`. `resume` works from the records alone.
 */
#include "customers/recherche_creances.h"

#include "customers/client_service.h"

#include <string_view>

namespace zelvan {

namespace {

// True for an empty text, which then takes the short path and adds nothing.
bool ascii(QStringView texte) {
    for (const QChar c : texte)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// Appends `texte` lower-cased as `toLower` would; an ASCII text (every reference the
// program writes, most names) skips the Unicode tables and the string of its own.
void ajouterMinuscule(QString& cles, const QString& texte) {
    if (!ascii(texte)) {
        cles.append(texte.toLower());
        return;
    }
    // The old length is where the new text starts: with 10 characters already stored, "CR-1" fills
    // positions 10 to 13. The pointer is taken after `resize`, which may move the buffer.
    const qsizetype debut = cles.size();
    cles.resize(debut + texte.size());
    char16_t* d = reinterpret_cast<char16_t*>(cles.data()) + debut;
    for (const QChar c : texte) {
        const char16_t u = c.unicode();
        *d++ = u >= u'A' && u <= u'Z' ? static_cast<char16_t>(u + (u'a' - u'A')) : u;
    }
}

// The search's folding of a name: for ASCII (no accent to drop, no letter whose folding
// differs from its lower case) it is the lower case.
QString plier(const QString& texte) {
    // `filtrer` folds the typed text with `ClientService::plier` even when it is ASCII, so this
    // shortcut must give the same result as that function or plain names would stop matching.
    if (!ascii(texte))
        return ClientService::plier(texte);
    QString plie;
    ajouterMinuscule(plie, texte);
    return plie;
}

// Copies nothing: the view is valid only while the string lives unchanged, which is why `filtrer`
// keeps its two prepared texts in named variables.
std::u16string_view vue(const QString& texte) {
    return {reinterpret_cast<const char16_t*>(texte.constData()), static_cast<size_t>(texte.size())};
}

} // namespace

void RechercheCreances::charger(const QList<CreanceClient>& creances, const QHash<qint64, QString>& noms,
                                const std::function<QString(qint64)>& nomManquant) {
    m_creances = creances;
    m_noms.clear();
    m_noms.reserve(creances.size());
    m_positions.clear();
    m_positions.reserve(static_cast<size_t>(creances.size()));
    m_cles.clear();
    // A name and a reference are a few dozen characters: one reservation for nearly all.
    m_cles.reserve(creances.size() * 40);
    // Many receivables share a customer: each name is looked up and folded once.
    struct Nom {
        QString nom;
        QString plie;
    };
    // Holds missing customers too, so `nomManquant` is called once per unknown id in a load,
    // however many receivables carry it.
    QHash<qint64, Nom> parClient;
    parClient.reserve(noms.size());
    for (const CreanceClient& c : creances) {
        auto client = parClient.constFind(c.clientId);
        if (client == parClient.cend()) {
            const auto lu = noms.constFind(c.clientId);
            const QString nom = lu != noms.cend() ? *lu : nomManquant(c.clientId);
            client = parClient.insert(c.clientId, Nom{nom, plier(nom)});
        }
        m_noms << client->nom;
        const qsizetype debut = m_cles.size();
        m_cles.append(client->plie);
        ajouterMinuscule(m_cles, c.reference);
        const qsizetype longueurNom = client->plie.size();
        // For "awa" and "cr-1" at the start of the block this stores 0, 3 and 4, and the next
        // receivable starts at 7. Nothing separates the keys, so the lengths are the only
        // boundaries.
        m_positions.push_back({static_cast<int>(debut), static_cast<int>(longueurNom),
                               static_cast<int>(m_cles.size() - debut - longueurNom),
                               filtreDuStatut(c.statut)});
    }
}

// Asks `garde` rather than repeating the status texts, so the rule stays in one place. `toutes` is
// left out of the loop because it accepts every status and would hide the specific chip.
FiltreCreance RechercheCreances::filtreDuStatut(const QString& statut) {
    for (const FiltreCreance f : {FiltreCreance::ouvertes, FiltreCreance::partielles, FiltreCreance::soldees,
                                  FiltreCreance::enRetard})
        if (garde(f, statut))
            return f;
    // Cancelled, or a status of no chip: only "all" shows it.
    return FiltreCreance::toutes;
}

// The comparison is exact, case included, and a status belongs to one chip at most: an overdue
// receivable is not listed under `ouvertes`.
bool RechercheCreances::garde(FiltreCreance filtre, const QString& statut) {
    switch (filtre) {
    case FiltreCreance::toutes:
        return true;
    case FiltreCreance::ouvertes:
        return statut == StatutsCreance::ouverte;
    case FiltreCreance::partielles:
        return statut == StatutsCreance::partielle;
    case FiltreCreance::soldees:
        return statut == StatutsCreance::soldee;
    case FiltreCreance::enRetard:
        return statut == StatutsCreance::enRetard;
    }
    return false;
}

QList<int> RechercheCreances::filtrer(FiltreCreance filtre, const QString& texte) const {
    const QString cherche = texte.trimmed();
    const bool tous = filtre == FiltreCreance::toutes;
    QList<int> indexes;
    const int n = static_cast<int>(m_positions.size());
    // A blank text skips the key scan, leaving only the chip to decide.
    if (cherche.isEmpty()) {
        for (int i = 0; i < n; ++i)
            if (tous || m_positions[static_cast<size_t>(i)].filtre == filtre)
                indexes << i;
        return indexes;
    }
    // Two forms of the typed text, one per key: accents are folded for the name, while the
    // reference is only lower-cased and keeps its accents.
    const QString nomPlie = ClientService::plier(cherche);
    const QString referenceMinuscule = cherche.toLower();
    const std::u16string_view nom = vue(nomPlie);
    const std::u16string_view reference = vue(referenceMinuscule);
    const char16_t* cles = reinterpret_cast<const char16_t*>(m_cles.constData());
    for (int i = 0; i < n; ++i) {
        const Cles& p = m_positions[static_cast<size_t>(i)];
        if (!tous && p.filtre != filtre)
            continue;
        const char16_t* debut = cles + p.debut;
        // Name and reference are searched as separate slices, so a match cannot straddle them:
        // with "awa" followed by "cr-1", typing "acr" finds nothing.
        if (std::u16string_view(debut, static_cast<size_t>(p.longueurNom)).find(nom) ==
                std::u16string_view::npos &&
            std::u16string_view(debut + p.longueurNom, static_cast<size_t>(p.longueurReference))
                    .find(reference) == std::u16string_view::npos)
            continue;
        indexes << i;
    }
    return indexes;
}

ResumeCreances RechercheCreances::resume() const {
    ResumeCreances r;
    for (const CreanceClient& c : m_creances) {
        // Inactive receivables are skipped before anything is counted, so `enRetard` is a part of
        // `ouvertes` and never exceeds it.
        if (!c.estActive())
            continue;
        ++r.ouvertes;
        r.resteDu += c.resteDu;
        if (c.estEnRetard())
            ++r.enRetard;
    }
    return r;
}

} // namespace zelvan
