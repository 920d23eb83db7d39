/*
 * Lists the status codes and turns a code into a label or a colour family by comparing exact text.
 * A new status needs an entry in the list and in the label table, and a branch in couleur unless
 * the primary colour suits it.
 */
#include "payments/statuts_paiement.h"

namespace zelvan {

const QStringList& StatutsPaiement::tous() {
    static const QStringList codes{enAttente, reussi, echoue, annule, partiellementRembourse, rembourse};
    return codes;
}

QString StatutsPaiement::libelle(const QString& statut, bool francais) {
    struct Libelle {
        // A reference is enough, as the codes are static members that live as long as the table.
        const QString& code;
        const char* francais;
        const char* anglais;
    };
    static const Libelle table[] = {
        {enAttente, "En attente", "Pending"},
        {reussi, "Réussi", "Successful"},
        {echoue, "Échoué", "Failed"},
        {annule, "Annulé", "Cancelled"},
        {partiellementRembourse, "Partiellement remboursé", "Partially refunded"},
        {rembourse, "Remboursé", "Refunded"},
    };
    for (const auto& l : table) {
        if (l.code == statut)
            return QString::fromUtf8(francais ? l.francais : l.anglais);
    }
    return statut;
}

StatutsPaiement::Couleur StatutsPaiement::couleur(const QString& statut) {
    if (statut == reussi)
        return Couleur::succes;
    if (statut == annule)
        return Couleur::danger;
    if (statut == partiellementRembourse)
        return Couleur::avertissement;
    if (statut == rembourse)
        return Couleur::information;
    // Pending, failed and unknown codes all end here.
    return Couleur::primaire;
}

} // namespace zelvan
