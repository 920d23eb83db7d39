#pragma once

#include "sales/document_vente_ticket_data.h"

namespace zelvan::test {

// A recorded cash sale of enterprise 1 "Boutique Awa" as the documents receive it: no
// identity text, currency "FCFA", every display switch on, an empty footer message, the
// seller "Awa Test", `lignes` lines of short names (line i: i + 1 units at 1 000, the first
// of three half units when `demiUnite`).
inline DocumentVenteTicketData donneesVente(int lignes = 3, bool demiUnite = false) {
    DocumentVenteTicketData d;
    d.vente.id = 7;
    d.vente.reference = QStringLiteral("VTE-20260307-0001");
    d.vente.dateVente = QStringLiteral("2026-03-07T09:05:42.000");
    d.vente.modePaiement = QStringLiteral("ESPECES");
    d.entreprise.id = 1;
    d.entreprise.uuid = QStringLiteral("ent-1");
    d.entreprise.nomCommercial = QStringLiteral("Boutique Awa");
    d.entreprise.devise = QStringLiteral("FCFA");
    d.etablissement.id = 1;
    d.parametres.messagePied = QString();
    d.devise = QStringLiteral("FCFA");
    d.vendeur = QStringLiteral("Awa Test");
    double total = 0;
    for (int i = 0; i < lignes; ++i) {
        DetailVente l;
        l.nomProduit = QStringLiteral("Article %1").arg(i + 1);
        l.quantiteX2 = demiUnite && i == 0 ? 3 : 2 * (i + 1);
        l.quantite = (*l.quantiteX2 + 1) / 2;
        l.prixVenteUnitaire = 1000;
        l.sousTotal = 1000 * *l.quantiteX2 / 2.0;
        total += l.sousTotal;
        d.lignes << l;
    }
    d.vente.montantTotal = total;
    d.montantPaye = total;
    return d;
}

} // namespace zelvan::test
