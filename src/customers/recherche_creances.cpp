#include "customers/recherche_creances.h"

#include "customers/client_service.h"

namespace zelvan {

void RechercheCreances::charger(const QList<CreanceClient>& creances, const QHash<qint64, Client>& clients,
                                const std::function<QString(qint64)>& nomManquant) {
    m_creances = creances;
    m_noms.clear();
    m_clesNom.clear();
    m_clesReference.clear();
    m_filtres.clear();
    m_filtres.reserve(creances.size());
    m_noms.reserve(creances.size());
    m_clesNom.reserve(creances.size());
    m_clesReference.reserve(creances.size());
    // Many receivables share a customer: each name is folded once.
    QHash<qint64, QString> plies;
    for (const CreanceClient& c : creances) {
        const auto client = clients.constFind(c.clientId);
        const QString nom = client != clients.cend() ? client->nom : nomManquant(c.clientId);
        auto pli = plies.constFind(c.clientId);
        if (pli == plies.cend())
            pli = plies.insert(c.clientId, ClientService::plier(nom));
        m_noms << nom;
        m_clesNom << *pli;
        m_clesReference << c.reference.toLower();
        m_filtres.push_back(filtreDuStatut(c.statut));
    }
}

FiltreCreance RechercheCreances::filtreDuStatut(const QString& statut) {
    for (const FiltreCreance f : {FiltreCreance::ouvertes, FiltreCreance::partielles, FiltreCreance::soldees,
                                  FiltreCreance::enRetard})
        if (garde(f, statut))
            return f;
    // Cancelled, or a status of no chip: only "all" shows it.
    return FiltreCreance::toutes;
}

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
    const QString nom = ClientService::plier(cherche);
    const QString reference = cherche.toLower();
    QList<int> indexes;
    for (int i = 0; i < m_creances.size(); ++i) {
        if (filtre != FiltreCreance::toutes && m_filtres[static_cast<size_t>(i)] != filtre)
            continue;
        if (!cherche.isEmpty() && !m_clesNom.at(i).contains(nom) &&
            !m_clesReference.at(i).contains(reference))
            continue;
        indexes << i;
    }
    return indexes;
}

ResumeCreances RechercheCreances::resume() const {
    ResumeCreances r;
    for (const CreanceClient& c : m_creances) {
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
